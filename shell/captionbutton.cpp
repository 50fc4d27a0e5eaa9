#include "shell/captionbutton.h"

#include <QMouseEvent>
#include <QPainter>

CaptionButton::CaptionButton(int index, const Form3 &pictures, QWidget *parent)
    : QWidget(parent), m_index(index), m_pictures(pictures)
{
    setObjectName(QStringLiteral("CMD(%1)").arg(index));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    showPicture(Form3::State::Normal);
}

void CaptionButton::showPicture(Form3::State state)
{
    m_state = state;
    // Each picture is shown at its natural size, so the hide button changes
    // width between its normal and its hover picture.
    resize(Form3::sizeInPixels(m_index, state));
    update();
}

void CaptionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pictures.picture(m_index, m_state, devicePixelRatioF()));
}

void CaptionButton::mouseMoveEvent(QMouseEvent *event)
{
    showPicture(Form3::State::Hover);
    event->accept();
}

void CaptionButton::mousePressEvent(QMouseEvent *event)
{
    showPicture(Form3::State::Pressed);
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    event->accept();
}

void CaptionButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: the left button pressed and released over the button.
    const bool click = event->button() == Qt::LeftButton && m_leftPressed
        && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    event->accept();
    if (click)
        emit clicked(m_index);
}

void CaptionButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is not another click: a quick
    // double click on maximize must not maximize and restore at once.
    event->accept();
}
