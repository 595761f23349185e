#pragma once
// The database tool's render command: fills one of the four printed documents from a
// database file and writes it as PDF.
//
//   render <db-file> service   <out.pdf> [--id N]       receipt of the service row with
//                                                        row key N (default: the newest)
//   render <db-file> list      <out.pdf>                the service list over all services
//   render <db-file> pay       <out.pdf> [--number N]   receipt of payment number N
//                                                        (default: the highest number)
//   render <db-file> statement <out.pdf> --driver C     statement of driver code C
//
// args may start with the word "render" or directly with the file. Returns 0 on
// success; otherwise prints a message on stderr and returns non-zero (2 for wrong
// arguments, 1 for a failure).
#include <QStringList>

namespace reports {

int renderCommand(const QStringList& args);

} // namespace reports
