/*
 * A focusable up/down spinner made of two arrow tool buttons that never take the focus themselves.
 * Clicks, held arrows and the Up and Down keys all go to stepUp and stepDown; setValue clamps the
 * value to the range, writes it into the buddy line edit and reports any change to accessibility.
 * An accessibility factory, installed by each constructor, shows the widget to screen readers as
 * one spin box with a value interface and no children. Focus changes move the arrows in by two
 * pixels and repaint, so paintEvent can draw its own focus frame in the margin.
 */
#include "updown.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit UpDownAccessible(UpDown *spinner)
        : QAccessibleWidget(spinner, QAccessible::SpinBox) { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A reader asks for the value interface through this cast; every other interface type is
        // answered by the widget's.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QString::number(spinner()->Value());
        return QAccessibleWidget::text(type);
    }
    // The arrows only repeat what the spin box says and does.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QVariant currentValue() const override { return spinner()->Value(); }
    // A reader may try it on a disabled spinner, as during an exchange.
    void setCurrentValue(const QVariant &value) override
    {
        if (spinner()->isEnabled())
            spinner()->setValue(value.toInt());
    }
    QVariant minimumValue() const override { return spinner()->Min(); }
    QVariant maximumValue() const override { return spinner()->Max(); }
    QVariant minimumStepSize() const override { return spinner()->Increment(); }

private:
    // widget() is the UpDown given to the constructor.
    UpDown *spinner() const { return static_cast<UpDown *>(widget()); }
};

QAccessibleInterface *accessibleUpDown(const QString &className, QObject *object)
{
    // Answers only for UpDown itself; returning null lets Qt try its other factories for every
    // other class.
    if (className != QLatin1String("UpDown"))
        return nullptr;
    return new UpDownAccessible(static_cast<UpDown *>(object));
}

} // namespace

UpDown::UpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    QAccessible::installFactory(accessibleUpDown); // a second time changes nothing
    // StrongFocus lets Tab and clicks reach the spinner, and the NoFocus arrows below keep the
    // focus on it.
    setFocusPolicy(Qt::StrongFocus);
    for (QToolButton *arrow : { m_up, m_down }) {
        arrow->setFocusPolicy(Qt::NoFocus);
        // While an arrow is held, auto-repeat keeps emitting clicked, so the value keeps stepping.
        arrow->setAutoRepeat(true);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName("up");
    m_down->setObjectName("down");
    connect(m_up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDown::stepDown);
}

void UpDown::setValue(int value)
{
    const int previous = m_value;
    // With a range of 0 to 99, setValue(120) stores 99; the buddy text is written even when the
    // value is unchanged.
    m_value = qBound(m_min, value, m_max);
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
    // The event goes out only on a real change, so a clamp that lands on the same value says
    // nothing.
    if (m_value != previous) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void UpDown::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    // Clamps only the stored value; the buddy text and readers see it at the next setValue.
    m_value = qBound(m_min, m_value, m_max);
}

void UpDown::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepUp();
        break;
    case Qt::Key_Down:
        stepDown();
        break;
    default:
        // Any other key goes to the base class, which ignores it, so it can travel on to the
        // parent.
        QWidget::keyPressEvent(event);
    }
}

void UpDown::resizeEvent(QResizeEvent *)
{
    placeArrows();
}

// With the focus the arrows move in to make room for the focus mark.
void UpDown::focusInEvent(QFocusEvent *event)
{
    placeArrows();
    QWidget::focusInEvent(event);
}

void UpDown::focusOutEvent(QFocusEvent *event)
{
    placeArrows();
    QWidget::focusOutEvent(event);
}

void UpDown::paintEvent(QPaintEvent *)
{
    // Without the focus, the arrows cover the whole widget and nothing is drawn.
    if (!hasFocus())
        return;
    // The style's own focus rectangle is too faint at this width.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A 2-pixel pen centred on a rectangle inset by 1 covers the outer two pixels, the margin that
    // placeArrows leaves while focused.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void UpDown::placeArrows()
{
    const int margin = hasFocus() ? 2 : 0;
    const QRect inside = rect().adjusted(margin, margin, -margin, -margin);
    // For example, a height of 28 gives arrows of 14 and 14, or 12 and 12 with the focus margin;
    // an odd height of 27 gives the extra pixel to the down arrow.
    const int half = inside.height() / 2;
    m_up->setGeometry(inside.x(), inside.y(), inside.width(), half);
    m_down->setGeometry(inside.x(), inside.y() + half, inside.width(), inside.height() - half);
    // Repaints so the focus frame appears or goes with the move.
    update();
}
