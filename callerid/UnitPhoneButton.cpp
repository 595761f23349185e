#include "callerid/UnitPhoneButton.h"

#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>

#include <array>

int TPhoneButton::ringTimeoutMs = 2000;
int TPhoneButton::callerTimeoutMs = 10000;

namespace {

// The pictures' resource names, in state order.
constexpr std::array<const char*, 6> pictureNames = {"IMG_WHAT", "IMG_RJ11", "IMG_USB",
                                                     "IMG_HOFF", "IMG_HON",  "IMG_RING"};

std::array<QImage, 6>& pictures()
{
    static std::array<QImage, 6> images;
    return images;
}

bool picturesLoaded = false;

// The indicator's drawing face: the desk's default face at 8 points (11 pixels at 96 dots
// per inch), whose pixel height spaces the two text lines under the picture.
constexpr int textHeight = 11;

} // namespace

TPhoneButton::TPhoneButton(QWidget* panel, int line) : QWidget(panel), line_(line)
{
    setObjectName(QStringLiteral("PhoneLine%1").arg(line));
    // Painted whole in paintEvent, on Qt's own back buffer; the panel's colour shows
    // through the palette, which the indicator takes from its parent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    show();
}

void TPhoneButton::SetState(quint8 state)
{
    if (state > lsRinging) {
        // Not a line state: there is no picture for it, and the monitor reads State as one.
        qWarning("PhoneLine%d: state %u ignored (not a line state)", line_, unsigned(state));
        return;
    }
    if (state == state_)
        return;
    state_ = state;
    digits_.clear();
    if (state == lsRinging)
        timer1_.start(ringTimeoutMs, Qt::PreciseTimer, this);
    else
        timer1_.stop();
    update();
}

void TPhoneButton::SetCallerText(const QString& text)
{
    if (text == callerText_)
        return;
    callerText_ = text;
    if (text.isEmpty())
        timer2_.stop();
    else
        timer2_.start(callerTimeoutMs, Qt::PreciseTimer, this);
    update();
}

void TPhoneButton::AppendDigits(const QString& text)
{
    digits_ += text;
    update();
}

void TPhoneButton::SetPlaying(bool on)
{
    if (on == playing_)
        return;
    playing_ = on;
    update();
}

void TPhoneButton::SetRecording(bool on)
{
    if (on == recording_)
        return;
    recording_ = on;
    update();
}

void TPhoneButton::loadPictures()
{
    if (picturesLoaded)
        return;
    bool all = true;
    for (std::size_t i = 0; i < pictureNames.size(); ++i) {
        const QString name = QStringLiteral(":/lines/") + QLatin1String(pictureNames[i]);
        QImage image(name);
        if (image.isNull()) {
            // Only a build without the program's resources gets here; the indicator then
            // draws its frame and texts without a picture.
            qWarning() << "line indicator picture missing:" << name;
            all = false;
            continue;
        }
        pictures()[i] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    picturesLoaded = all;
}

const QImage& TPhoneButton::picture(int state)
{
    static const QImage none;
    if (state < 0 || state >= int(pictures().size()))
        return none;
    return pictures()[std::size_t(state)];
}

void TPhoneButton::layOut(QWidget* panel, const QList<TPhoneButton*>& indicators)
{
    if (!panel || indicators.isEmpty())
        return;
    const int c = panel->width() / int(indicators.size());
    const int w = std::max(0, c - 10);
    const int h = std::max(0, panel->height() - 10);
    for (int i = 0; i < int(indicators.size()); ++i)
        indicators[i]->setGeometry(5 + i * c, 5, w, h);
}

void TPhoneButton::paintEvent(QPaintEvent*)
{
    const int W = width();
    const int H = height();
    const int h = textHeight;
    QPainter p(this);

    // The frame: a blue line round the whole control, filled with its colour.
    p.setPen(QPen(Qt::blue, 1));
    p.setBrush(palette().color(backgroundRole()));
    p.drawRect(0, 0, W - 1, H - 1);

    // The state's picture, stretched from (1, 1) up to (W-1, H-2h-2), both ends excluded.
    const QRect pictureBox(QPoint(1, 1), QPoint(W - 2, H - 2 * h - 3));
    const QImage& image = picture(state_);
    if (!image.isNull() && pictureBox.isValid()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureBox, image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // Listening: a lime-green triangle over the picture's top-left corner.
    if (playing_) {
        const QColor lime(0, 255, 0);
        p.setPen(QPen(lime, 1));
        p.setBrush(lime);
        p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(15, 10), QPoint(1, 19)}));
    }
    // Recording: a red disc under the triangle's place.
    if (recording_) {
        const QColor red(255, 0, 0);
        p.setPen(QPen(red, 1));
        p.setBrush(red);
        p.drawEllipse(QRect(QPoint(1, 20), QPoint(13, 33))); // pixels 1 to 14, 20 to 34
    }

    // The caller's number just under the picture, the keys pressed one line lower. A line's
    // top is where the face's letters start: its baseline stands h below, as with the face
    // the control was drawn for, so that a substitute face with taller ascenders still keeps
    // the keys above the frame. The texts run left to right from the control's left edge
    // whatever the window's direction, and stay inside the frame.
    p.setFont(fonts::screen(h));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.setClipRect(1, 1, std::max(0, W - 2), std::max(0, H - 2));
    p.setLayoutDirection(Qt::LeftToRight);
    if (!callerText_.isEmpty())
        p.drawText(QPoint(1, H - 2 * h - 2 + h), callerText_);
    if (!digits_.isEmpty())
        p.drawText(QPoint(1, H - h - 2 + h), digits_);
}

void TPhoneButton::timerEvent(QTimerEvent* e)
{
    // The two time-outs are the indicator's own; nothing of them goes to the base, and a
    // failure while handling one is only logged.
    try {
        if (e->timerId() == timer1_.timerId()) {
            if (state_ == lsRinging)
                SetState(lsOnHook);
            else
                timer1_.stop();
        } else if (e->timerId() == timer2_.timerId()) {
            SetCallerText(QString());
        } else {
            QWidget::timerEvent(e);
        }
    } catch (const std::exception& ex) {
        qWarning("PhoneLine%d: time-out failed: %s", line_, ex.what());
    } catch (...) {
        qWarning("PhoneLine%d: time-out failed", line_);
    }
}

void TPhoneButton::mouseReleaseEvent(QMouseEvent* e)
{
    // A press that is dragged off the indicator and let go elsewhere is no click on it.
    if (!rect().contains(e->position().toPoint())) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    if (OnMouseUp) {
        const Qt::MouseButton button = e->button();
        guarded([&] { OnMouseUp(this, button); });
    }
}
