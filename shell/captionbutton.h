#pragma once

#include "shell/form3.h"

#include <QWidget>

// One of the four caption buttons CMD(0)..CMD(3). It shows its hover
// picture on every mouse move (buttons held or not) and its pressed picture
// on a press. There is deliberately no mouse-leave handling: the picture
// stays until the window resets the buttons.
class CaptionButton : public QWidget
{
    Q_OBJECT
public:
    CaptionButton(int index, const Form3 &pictures, QWidget *parent = nullptr);

    int index() const { return m_index; }
    Form3::State state() const { return m_state; }
    void showPicture(Form3::State state);

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    const int m_index;
    const Form3 &m_pictures;
    Form3::State m_state = Form3::State::Normal;
    bool m_leftPressed = false;
};
