#pragma once
// The whole program started on a fresh database: every window created as at start-up,
// with scripted prompts so that messages are recorded instead of shown, and documents
// handed to the preview are kept instead of shown.
#include "TestDb.h"

#include "controls/Prompts.h"
#include "controls/Session.h"
#include "reports/Preview.h"
#include "shell/Startup.h"

class AppTest : public ::testing::Test {
protected:
    // Rows to put in the file before the program starts.
    virtual void prepare(TestDb&) {}

    void SetUp() override
    {
        prepare(db);
        Session::instance().clear(); // every test starts a new run of the program
        ASSERT_TRUE(startup::createWindows(db.path)) << prompts.messages.join("\n").toStdString();
    }
    void TearDown() override { startup::destroyWindows(); }

    TestDb db;
    ScriptedPrompts prompts;
    reports::ScriptedPreview previews;
};
