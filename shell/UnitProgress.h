#pragma once
// The progress window shown while the program creates its windows.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

class TFormProgress : public QWidget {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
    // One step more; the bar stays full once it reaches its end.
    void step();

    QLabel* Label1;
    QProgressBar* ProgressBar1;
};
