#pragma once
// Pictures of windows filled with demonstration rows, for checking by eye. Taken only
// when DESK_SCREENS_DIR names the folder to write them to, on a real display (for
// example under xvfb-run with QT_QPA_PLATFORM=xcb); otherwise the test is skipped.
#include "shell/Startup.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

template <class Fixture>
class ScreensTest : public Fixture {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("DESK_SCREENS_DIR");
        if (out.isEmpty())
            GTEST_SKIP() << "DESK_SCREENS_DIR not set";
        startup::initApplication();
        Fixture::SetUp();
    }
    // Shows the window, waits until it is painted and saves it as `name` in the folder.
    void save(QWidget* w, const QString& name)
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(150);
        ASSERT_TRUE(w->grab().save(QDir(out).filePath(name))) << name.toStdString();
    }
    QString out;
};
