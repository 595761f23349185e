#pragma once
// Pictures of windows filled with demonstration rows. Every run takes them and checks
// each one (saved, as large as the window, not one flat colour); they go to the folder
// named by DESK_SCREENS_DIR, or to a temporary folder when it is not set. scripts/screens.sh
// sets it to docs/screens and runs on a real display (xvfb-run, QT_QPA_PLATFORM=xcb).
#include "shell/Startup.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace screens {

// The number of different colours in a picture, counted up to `enough`.
inline int colours(const QImage& image, int enough = 16)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> seen;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(line[x]);
            if (seen.size() >= enough)
                return int(seen.size());
        }
    }
    return int(seen.size());
}

} // namespace screens

template <class Fixture>
class ScreensTest : public Fixture {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("DESK_SCREENS_DIR");
        if (out.isEmpty()) {
            scratch = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(scratch->isValid());
            out = scratch->path();
        }
        ASSERT_TRUE(QDir().mkpath(out)) << out.toStdString();
        startup::initApplication();
        Fixture::SetUp();
    }

    // Shows the window, waits until it is painted and saves it as `name` in the folder.
    void save(QWidget* w, const QString& name)
    {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name.toStdString();
        QTest::qWait(150);
        const QPixmap picture = w->grab();
        check(picture.toImage(), name, w->size() * picture.devicePixelRatio());
    }

    // Saves several windows as one picture, each drawn where it stands on the screen over a
    // dark ground (a message box over the window it belongs to, say).
    void saveTogether(const QList<QWidget*>& windows, const QString& name, int margin = 12)
    {
        QRect area;
        for (QWidget* w : windows) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name.toStdString();
            area |= w->geometry();
        }
        QTest::qWait(150);
        area.adjust(-margin, -margin, margin, margin);
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        for (QWidget* w : windows)
            p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        p.end();
        check(image, name, area.size());
    }

    QString out;

private:
    // Saves the picture, reads it back and checks what a broken picture would betray.
    void check(const QImage& image, const QString& name, const QSize& size)
    {
        const QString file = QDir(out).filePath(name);
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        const QImage saved(file);
        ASSERT_FALSE(saved.isNull()) << file.toStdString();
        EXPECT_EQ(saved.size(), size) << name.toStdString();
        // A window that drew nothing, or only its background, is one or two colours;
        // captions and fields bring anti-aliased letters of many shades.
        EXPECT_GE(screens::colours(saved), 16) << name.toStdString() << " looks blank";
    }

    std::unique_ptr<QTemporaryDir> scratch;
};
