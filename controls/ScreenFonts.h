#pragma once
// The program's faces on screen. The windows are designed in two Windows faces: Tahoma
// for Persian captions and fields, Verdana for the entry code. Where they are missing,
// start-up puts a compact Persian face in their place (see shell/Startup.cpp).
#include <QFont>
#include <QString>

namespace fonts {

inline const QString& screenFace()
{
    static const QString face = QStringLiteral("Tahoma");
    return face;
}

inline const QString& codeFace()
{
    static const QString face = QStringLiteral("Verdana");
    return face;
}

// The screen face at a size in pixels.
inline QFont screen(int pixelSize, bool bold = false)
{
    QFont f(screenFace());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The face of the entry code.
inline QFont code(int pixelSize)
{
    QFont f(codeFace());
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace fonts
