#pragma once
// The whole program started on a fresh database: every window created as at start-up,
// with scripted prompts so that messages are recorded instead of shown, and documents
// handed to the preview are kept instead of shown. A silent caller-ID device is attached
// (no lines, no events), so that the caller display switched on by a login says nothing;
// the caller-ID tests attach devices of their own.
#include "TestDb.h"

#include "callerid/UnitPOS_CIDR.h"
#include "controls/Prompts.h"
#include "controls/Session.h"
#include "reports/Preview.h"
#include "shell/Startup.h"

#include <string>

namespace quietdevice {
inline const cidr_char* CIDR_CALL info()
{
    static const std::u16string text = u"Silent test device\r\n\r\nLines: 0";
    return reinterpret_cast<const cidr_char*>(text.c_str());
}
inline void CIDR_CALL registerEvent(CIDR_EventProc, int32_t) {}
inline void CIDR_CALL saveLine(int32_t, const cidr_char*, const cidr_char*) {}
inline int32_t CIDR_CALL playLine(int32_t) { return 0; }
inline void attach() { cidr::bindForTests({info, registerEvent, saveLine, playLine}); }
} // namespace quietdevice

class AppTest : public ::testing::Test {
protected:
    // Rows to put in the file before the program starts.
    virtual void prepare(TestDb&) {}

    void SetUp() override
    {
        prepare(db);
        Session::instance().clear(); // every test starts a new run of the program
        ASSERT_TRUE(startup::createWindows(db.path)) << prompts.messages.join("\n").toStdString();
        quietdevice::attach();
    }
    void TearDown() override
    {
        startup::destroyWindows();
        cidr::unbind();
    }

    TestDb db;
    ScriptedPrompts prompts;
    reports::ScriptedPreview previews;
};
