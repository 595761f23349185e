#pragma once
// The database tool's commands on an existing file: checking the summaries the file
// keeps against the service table, rebuilding them, and upgrading a file made by an
// earlier version of the program. Results go to `out`, messages to `err`; each returns
// the tool's exit code.
#include <QString>
#include <QTextStream>

namespace dbtool {

// The exit code of `check` when a summary differs from its recomputation.
constexpr int kSummariesDiffer = 3;

// dbtool check FILE: every summary row beside its recomputation; prints the rows that
// differ. 0 when all agree, kSummariesDiffer when one differs, 1 when the file cannot be
// checked (older: upgrade it first).
int checkFile(const QString& path, QTextStream& out, QTextStream& err);
// dbtool repair FILE: makes the summaries anew from the service table (their triggers
// too). 0 when they agree afterwards.
int repairFile(const QString& path, QTextStream& out, QTextStream& err);
// dbtool upgrade FILE: brings the file to this program's version (copying it aside
// first), as the program does when it opens it, and rebuilds drifted summaries.
int upgradeFile(const QString& path, QTextStream& out, QTextStream& err);

} // namespace dbtool
