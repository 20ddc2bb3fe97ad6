/*
 * Builds the program's one window from a layout in twips and drives the timer through m_link. Each
 * button handler first makes a FocusReturn guard, then disables its own button and the frame
 * around it, shows the hourglass, runs one exchange on the link, restores the pointer, reports any
 * failure in a message box and re-enables what the result allows. Connect has to succeed before
 * the parameter frame is enabled, and after that the serial frame stays disabled. The LinkView
 * overrides read and set spinner values, grey out rows and fill the version box for the link.
 * Closing the window abandons any exchange in progress, and failure messages stop being shown.
 */
#include "frmmain.h"
#include "announce.h"
#include "openadvice.h"
#include "stopwatchicon.h"
#include "updown.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Caption of the failure message boxes, which differs from the window title.
const QString AppTitle = QStringLiteral("RURUZidura");

// The layout is kept in twips, 15 to a pixel.
constexpr int px(int twips)
{
    // Rounds to the nearest pixel: with twips = 15k + r, the result is k + 1 exactly when r is 8
    // or more, so 23 twips gives 2, 22 gives 1, and the window's 5175 by 7845 twips give 345 by
    // 523 pixels.
    return (twips + 7) / 15;
}

QRect twipsRect(int left, int top, int width, int height)
{
    // Each of the four values is rounded on its own, so the right edge can land a pixel away from
    // px(left + width).
    return QRect(px(left), px(top), px(width), px(height));
}

QFont sansSerif(qreal points, bool bold, bool italic)
{
    // The nearest sans-serif where the classic face is missing.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // The floating setter keeps fractional sizes such as the labels' 9.75 points.
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void setBackground(QWidget *widget, QPalette::ColorRole systemColour)
{
    QPalette palette = widget->palette();
    // Base is the role a line edit fills its text field with, so this recolours the field with
    // whichever application palette role is passed in.
    palette.setColor(QPalette::Base, QGuiApplication::palette().color(systemColour));
    widget->setPalette(palette);
}

// Widths of the name label, the box and the spinner's left edge and width, per row.
struct RowGeometry
{
    // All four values are in twips.
    int nameWidth, boxWidth, spinLeft, spinWidth;
};
// Indexed by FlightParam::row, so there is one entry for each of the RowCount rows.
constexpr std::array<RowGeometry, FlightParams::RowCount> rowGeometry{ {
        { 1695, 615, 3000, 240 },
        { 1815, 615, 3016, 240 },
        { 2295, 615, 3016, 240 },
        { 2175, 615, 3016, 240 },
        { 1935, 615, 3016, 240 },
        { 1815, 615, 3016, 240 },
        { 1815, 615, 3016, 240 },
        { 1575, 615, 3016, 240 },
        { 1815, 600, 3015, 255 },
        { 1575, 600, 3015, 255 },
        { 1575, 600, 3015, 255 },
} };
// Used only to build the labels' object names: row 0's name label is Label2 and its unit label is
// Label10, and row 8's are Label18 and Label23.
constexpr std::array<int, FlightParams::RowCount> nameLabelNumber{ 2, 3, 4,  5,  6, 7,
                                                                   8, 9, 18, 19, 20 };
constexpr std::array<int, FlightParams::RowCount> unitLabelNumber{ 10, 11, 12, 13, 14, 15,
                                                                   16, 17, 23, 22, 24 };

// System colours as palette roles: window background, active border, menu background.
constexpr QPalette::ColorRole WindowBackground = QPalette::Base;
// Unused rows get this colour in setRowInUse.
constexpr QPalette::ColorRole ActiveBorder = QPalette::Button;
constexpr QPalette::ColorRole MenuBackground = QPalette::Window;

// An exchange disables the pressed button, and the focus goes with it. At the
// exchange's end it comes back to the button, or goes on to the next control
// in the tab order that takes it; setFocus() tells a screen reader.
class FocusReturn
{
public:
    // The guard does its work in its destructor, so the handlers declare it first, and it then
    // runs after every return path has set the final enabled states.
    explicit FocusReturn(QWidget *pressed) : m_pressed(pressed) { }
    ~FocusReturn()
    {
        QWidget *next = m_pressed;
        // StrongFocus includes the TabFocus bit, so buttons, line edits and spinners qualify, but
        // widgets with NoFocus or ClickFocus are passed over.
        while (!next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
            // A full lap of the chain without finding a usable widget leaves the focus where it
            // is.
            if (next == m_pressed)
                return;
        }
        next->setFocus(Qt::OtherFocusReason);
    }

private:
    // Not owned. It has to outlive the guard, and it does, because each guard sits on the stack of
    // a handler for its own button.
    QWidget *m_pressed;
};

} // namespace

// The window flags leave out the maximise button, and the fixed size keeps the twips layout as
// drawn.
frmMain::frmMain(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_link(this)
{
    setObjectName("frmMain");
    setWindowTitle(QStringLiteral("PERLO-II Timer Control Interface"));
    setWindowIcon(stopwatchIcon());
    setFont(sansSerif(8, false, false));
    setFixedSize(px(5175), px(7845));

    buildSerialFrame();
    buildParamsFrame();
    // Both frames have to exist first, since the tab order names controls from both of them.
    setTabOrderAsDesigned();
    // Comes after setFixedSize, so the final size is the one centred.
    centreOnScreen();
    // Comes after the controls exist, because the LinkView overrides dereference them with no null
    // checks.
    Form_Load();
    // The window opens with the focus on COM1, the option that is checked.
    optCom[0]->setFocus();
}

frmMain::~frmMain()
{
    // Pops the hourglass this window pushed if an exchange never got to restore it, so no wait
    // cursor outlives the window.
    if (m_mousePointer != PointerDefault)
        QGuiApplication::restoreOverrideCursor();
}

void frmMain::buildSerialFrame()
{
    fmeSerial = new QGroupBox(QStringLiteral("Serial Interface"), this);
    fmeSerial->setObjectName("fmeSerial");
    fmeSerial->setGeometry(twipsRect(120, 120, 4935, 1215));

    auto *ports = new QButtonGroup(this);
    // The button ids 0 and 1 reach optCom_Click, which turns them into port numbers 1 and 2.
    for (int i = 0; i < 2; ++i) {
        optCom[i] = new QRadioButton(QStringLiteral("COM%1").arg(i + 1), fmeSerial);
        optCom[i]->setObjectName(QStringLiteral("optCom(%1)").arg(i));
        optCom[i]->setGeometry(twipsRect(240, 360 + 360 * i, 855, 195));
        optCom[i]->installEventFilter(this); // for a tooltip of the moment
        ports->addButton(optCom[i], i);
    }
    // setChecked emits no idClicked, so this does not call optCom_Click.
    optCom[0]->setChecked(true);
    connect(ports, &QButtonGroup::idClicked, this, &frmMain::optCom_Click);

    btnConnect = new QPushButton(QStringLiteral("Connect"), fmeSerial);
    btnConnect->setObjectName("btnConnect");
    btnConnect->setGeometry(twipsRect(3720, 240, 975, 375));
    btnConnect->installEventFilter(this); // Return presses it
    connect(btnConnect, &QPushButton::clicked, this, &frmMain::btnConnect_Click);

    Label1 = new QLabel(QStringLiteral("Timer Firmware Version"), fmeSerial);
    Label1->setObjectName("Label1");
    Label1->setGeometry(twipsRect(1920, 840, 1695, 255));
    // The stand-ins for the classic face are wider: let the caption grow
    // leftwards into the empty part of the frame rather than clip it.
    const int missing = Label1->sizeHint().width() - Label1->width();
    if (missing > 0) {
        Label1->setGeometry(Label1->geometry().adjusted(-missing, 0, 0, 0));
        // Right alignment keeps the text next to the box once the label has widened.
        Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    txtVersion = new QLineEdit(fmeSerial);
    txtVersion->setObjectName("txtVersion");
    txtVersion->setGeometry(twipsRect(3720, 720, 975, 375));
    txtVersion->setReadOnly(true);
    txtVersion->setAlignment(Qt::AlignCenter);
    txtVersion->setFont(sansSerif(12, true, false));
    // There is no buddy link between the caption and the box, so the box takes the caption as its
    // accessible name.
    txtVersion->setAccessibleName(Label1->text());
    setBackground(txtVersion, MenuBackground);
    // Connect disables the frame for the rest of the run, not its result.
    QPalette palette = txtVersion->palette();
    // Copying the active text colour into the disabled group keeps the version in full contrast
    // once the frame is greyed.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    txtVersion->setPalette(palette);
}

void frmMain::buildParamsFrame()
{
    fmeParams = new QGroupBox(QStringLiteral("Flight Parameters"), this);
    fmeParams->setObjectName("fmeParams");
    fmeParams->setGeometry(twipsRect(120, 1440, 4935, 6255));

    const QFont labelFont = sansSerif(9.75, true, true);
    const QFont boxFont = sansSerif(12, true, false);
    // Rows are placed by param.row and not by their position in the table; top steps 480 twips a
    // row, so row 0 sits at 360 and row 10 at 5160, above the buttons at 5760.
    for (const FlightParam &param : FlightParams::table()) {
        const int i = param.row;
        const int top = 360 + 480 * i;
        const RowGeometry &g = rowGeometry[size_t(i)];

        auto *name = new QLabel(QString::fromLatin1(param.name), fmeParams);
        name->setObjectName(QStringLiteral("Label%1").arg(nameLabelNumber[size_t(i)]));
        name->setGeometry(twipsRect(240, top, g.nameWidth, 255));
        name->setFont(labelFont);

        // Read-only, so the box changes only when its spinner writes the value into it as buddy.
        QLineEdit *box = txtParam[size_t(i)] = new QLineEdit(fmeParams);
        box->setObjectName(QStringLiteral("txtParam(%1)").arg(i));
        box->setGeometry(twipsRect(2400, top, g.boxWidth, 420));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setFont(boxFont);
        setBackground(box, WindowBackground);
        // Any text change, including the spinner writing a new value, marks the parameters as
        // unsaved; i is captured by value, so each box reports its own row.
        connect(box, &QLineEdit::textChanged, this, [this, i] { txtParam_Change(i); });

        UpDown *spin = udParam[size_t(i)] = new UpDown(fmeParams);
        spin->setObjectName(QStringLiteral("udParam(%1)").arg(i));
        spin->setGeometry(twipsRect(g.spinLeft, top, g.spinWidth, 420));
        // setRange clamps the spinner's stored value but writes nothing into the box; the box text
        // changes only at the next setValue.
        spin->setRange(param.minimum, param.maximum);
        spin->setIncrement(param.step);
        spin->setBuddy(box);
        // A screen reader says the row's name and unit for the box and the spinner.
        for (QWidget *control : std::initializer_list<QWidget *>{ box, spin }) {
            control->setAccessibleName(QString::fromLatin1(param.name));
            control->setAccessibleDescription(QString::fromLatin1(param.unit));
        }

        auto *unit = new QLabel(QString::fromLatin1(param.unit), fmeParams);
        unit->setObjectName(QStringLiteral("Label%1").arg(unitLabelNumber[size_t(i)]));
        unit->setGeometry(twipsRect(3360, top, 1335, 255));
        unit->setFont(labelFont);
    }

    btnSet = new QPushButton(QStringLiteral("Set"), fmeParams);
    btnSet->setObjectName("btnSet");
    btnSet->setGeometry(twipsRect(360, 5760, 1215, 375));
    // Set stays off until some row's text changes.
    btnSet->setEnabled(false);
    // The filter lets Return and Enter press the button; the same applies to Retrieve and Test
    // Shutter below.
    btnSet->installEventFilter(this);
    connect(btnSet, &QPushButton::clicked, this, &frmMain::btnSet_Click);

    btnGet = new QPushButton(QStringLiteral("Retrieve"), fmeParams);
    btnGet->setObjectName("btnGet");
    btnGet->setGeometry(twipsRect(1920, 5760, 1215, 375));
    btnGet->installEventFilter(this);
    connect(btnGet, &QPushButton::clicked, this, &frmMain::btnGet_Click);

    btnShutter = new QPushButton(QStringLiteral("Test Shutter"), fmeParams);
    btnShutter->setObjectName("btnShutter");
    btnShutter->setGeometry(twipsRect(3480, 5760, 1215, 375));
    btnShutter->installEventFilter(this);
    connect(btnShutter, &QPushButton::clicked, this, &frmMain::btnShutter_Click);

    // Disabling the frame disables every row and button in it, and they stay off until Connect has
    // read the version.
    fmeParams->setEnabled(false);
}

void frmMain::setTabOrderAsDesigned()
{
    // The order is: the ports, Connect, the version box, then Test Shutter, Set and Retrieve, rows
    // 0 and 1 box then spinner, boxes 2 to 7 before spinners 2 to 7, and the same for rows 8 to
    // 10.
    QList<QWidget *> order{ optCom[0], optCom[1],   btnConnect, txtVersion,  btnShutter, btnSet,
                            btnGet,    txtParam[0], udParam[0], txtParam[1], udParam[1] };
    for (int i = 2; i <= 7; ++i)
        order.append(txtParam[size_t(i)]);
    for (int i = 2; i <= 7; ++i)
        order.append(udParam[size_t(i)]);
    for (int i = 8; i <= 10; ++i)
        order.append(txtParam[size_t(i)]);
    for (int i = 8; i <= 10; ++i)
        order.append(udParam[size_t(i)]);
    // Chains each control to the next one; setTabOrder ties only neighbouring pairs, so the list
    // is walked from the second entry.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmMain::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the window keeps the position the platform gives it.
    if (!screen)
        return;
    QRect frame(QPoint(), size());
    // Centres a rectangle the size of the window on the part of the primary screen left free by
    // panels and docks.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QString frmMain::failureText(const QString &heading, qint16 status)
{
    return heading + QStringLiteral("\r\n\r\n") + TimerLink::StatusText(status);
}

void frmMain::setMousePointer(MousePointerKind pointer)
{
    // Skipping a repeat of the current kind keeps each push paired with one restore, so this
    // window holds at most one override cursor, which the destructor pops if it is still there.
    if (pointer == m_mousePointer)
        return;
    if (pointer == PointerHourglass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    m_mousePointer = pointer;
}

void frmMain::showFailure(const QString &text)
{
    // Nobody is left to read it once the window is closing.
    if (m_link.abandoned())
        return;
    // The box is modal to the window, and the handler waits here until OK is pressed.
    QMessageBox box(QMessageBox::Critical, AppTitle, text, QMessageBox::Ok, this);
    box.exec();
}

QString frmMain::openFailureText() const
{
    const SerialControl &port = m_link.comPERLO;
    // After %1 takes the port number, the two-string arg fills %2 with the device and %3 with the
    // open error in one pass.
    return QStringLiteral("Cannot open COM%1 (%2)\r\n\r\n%3")
                   .arg(port.CommPort())
                   .arg(port.device(), port.openError())
            + openFailureAdvice() + QStringLiteral("\r\n\r\n") + presentPortsText();
}

QString frmMain::openFailureAdvice() const
{
    const SerialControl &port = m_link.comPERLO;
    // Only a refused permission gets advice; any other error adds nothing between the error and
    // the port list.
    if (port.openErrorKind() != QSerialPort::PermissionError)
        return {};
    const QString group = OpenAdvice::groupToJoin(port.device());
    // An empty answer from groupToJoin falls through to the advice about the lock.
    if (!group.isEmpty())
        return group;
    // Allowed to open the device, yet refused: another program holds its lock.
    return QStringLiteral("\r\n\r\nAnother program is using the port; close it and try again.");
}

QString frmMain::presentPortsText() const
{
    const QList<PresentPort> present = m_link.comPERLO.presentPorts();
    // With no ports at all, this message replaces the whole list.
    if (present.isEmpty())
        return QStringLiteral(
                "This computer has no serial port: the timer needs a USB serial adapter.");
    QString text = QStringLiteral("Serial ports present:");
    for (const PresentPort &p : present)
        text += QStringLiteral("\r\n") + PortMap::describe(p);
    return text
            + QStringLiteral("\r\nCOM1 and COM2 are the first two of them. For another port, "
                             "set RURUZIDURA_COM1 to its device.");
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The tooltip is set before the event goes on to the button, so it describes whatever device
    // each port number maps to at the moment of hovering.
    if (event->type() == QEvent::ToolTip && (watched == optCom[0] || watched == optCom[1])) {
        auto *option = static_cast<QRadioButton *>(watched);
        // COM1 is port 1 and COM2 is port 2.
        option->setToolTip(m_link.comPERLO.deviceDescription(option == optCom[0] ? 1 : 2));
    }
    // As in a native dialog, Return and Enter press the focused button; once
    // however long they are held.
    if (auto *button = qobject_cast<QPushButton *>(watched); event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Auto-repeated presses are swallowed without a click, so holding Return presses the
            // button once.
            if (!key->isAutoRepeat())
                button->click();
            // Returning true stops the key from reaching the button itself.
            return true;
        }
    }
    // Every other event goes on to the watched widget as normal.
    return QWidget::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // An exchange may be waiting under this event: let it end at once.
    m_link.abandon();
    // Accepted every time: closing neither waits for the exchange nor asks about it.
    event->accept();
}

void frmMain::Form_Load()
{
    m_link.Form_Load();
}

void frmMain::optCom_Click(int index)
{
    // Button id 0 or 1 becomes port number 1 or 2.
    m_link.comPERLO.setCommPort(qint16(index + 1));
}

void frmMain::btnConnect_Click()
{
    // Declared first, so the focus moves only after the return path taken has set the final
    // enabled states.
    const FocusReturn focusReturn(btnConnect);
    btnConnect->setEnabled(false);
    // Disabling the frame also locks the port choice while the port opens.
    fmeSerial->setEnabled(false);
    setMousePointer(PointerHourglass);
    if (!m_link.comPERLO.setPortOpen(true)) {
        // The pointer is restored before the box, so the message is not shown under the hourglass.
        setMousePointer(PointerDefault);
        showFailure(openFailureText());
        btnConnect->setEnabled(true);
        fmeSerial->setEnabled(true);
        return;
    }
    const qint16 status = m_link.ReadVersion();
    setMousePointer(PointerDefault);
    // If the window closed during the read, this returns at once and touches neither the port nor
    // the controls.
    if (m_link.abandoned())
        return;
    if (status != TimerLink::StatusOk) {
        showFailure(failureText(QStringLiteral("Error getting timer firmware version"), status));
        // Closing the port lets Connect try again, on either port.
        m_link.comPERLO.setPortOpen(false);
        btnConnect->setEnabled(true);
        fmeSerial->setEnabled(true);
        return;
    }
    // The parameter frame opens only once the read is over, so that nothing
    // in it can start a second exchange or step a row while the read waits.
    const bool ok = m_link.ReadParams();
    // Enabled even when the read fails, so Retrieve can be tried again.
    fmeParams->setEnabled(true);
    if (ok) {
        // Any textChanged raised by the read's new values will have switched Set on through
        // txtParam_Change, so it goes off again here and Test Shutter comes back.
        btnSet->setEnabled(false);
        btnShutter->setEnabled(true);
    } else {
        showFailure(QStringLiteral("Error retreiving parameters"));
    }
}

void frmMain::btnGet_Click()
{
    const FocusReturn focusReturn(btnGet);
    btnGet->setEnabled(false);
    // Disabling the frame blocks the other buttons and the spinners while the read runs.
    fmeParams->setEnabled(false);
    setMousePointer(PointerHourglass);
    const bool ok = m_link.ReadParams();
    setMousePointer(PointerDefault);
    if (ok) {
        // Freshly read values match the timer, so there is nothing to send, and the shutter test
        // is valid again.
        btnSet->setEnabled(false);
        btnShutter->setEnabled(true);
    } else {
        showFailure(QStringLiteral("Error Retreiving Flight Parameters"));
    }
    // Re-enabled whatever the outcome, so the read can always be repeated.
    btnGet->setEnabled(true);
    fmeParams->setEnabled(true);
}

void frmMain::btnSet_Click()
{
    const FocusReturn focusReturn(btnSet);
    btnSet->setEnabled(false);
    fmeParams->setEnabled(false);
    setMousePointer(PointerHourglass);
    const qint16 status = m_link.WriteParams();
    setMousePointer(PointerDefault);
    if (status != TimerLink::StatusOk) {
        showFailure(failureText(QStringLiteral("Error Setting Flight Parameters"), status));
        // Only a failure leaves Set on, so the same values can be sent again; after a success Set
        // stays off until the next change.
        btnSet->setEnabled(true);
    } else {
        // The timer now holds the shown values, so the shutter test is valid again.
        btnShutter->setEnabled(true);
    }
    fmeParams->setEnabled(true);
}

void frmMain::btnShutter_Click()
{
    const FocusReturn focusReturn(btnShutter);
    btnShutter->setEnabled(false);
    fmeParams->setEnabled(false);
    setMousePointer(PointerHourglass);
    const qint16 status = m_link.TestShutter();
    setMousePointer(PointerDefault);
    if (status != TimerLink::StatusOk)
        showFailure(failureText(QStringLiteral("Error Testing Shutter: "), status));
    // Test Shutter comes back whatever the result.
    btnShutter->setEnabled(true);
    fmeParams->setEnabled(true);
}

void frmMain::txtParam_Change(int index)
{
    btnSet->setEnabled(true);
    // A shutter speed that has changed but is not yet written disables the test; a successful Set
    // or read brings it back.
    if (index == FlightParams::ShutterSpeedRow)
        btnShutter->setEnabled(false);
}

int frmMain::paramValue(int row) const
{
    // The value comes from the spinner, not the box text.
    return udParam[size_t(row)]->Value();
}

void frmMain::setParamValue(int row, int value)
{
    // Clamped to the row's range and written into the box, which raises textChanged and so
    // txtParam_Change for that row.
    udParam[size_t(row)]->setValue(value);
}

void frmMain::setRowInUse(int row, bool inUse)
{
    udParam[size_t(row)]->setEnabled(inUse);
    txtParam[size_t(row)]->setEnabled(inUse);
    // An unused row also gets a different background, besides being disabled.
    setBackground(txtParam[size_t(row)], inUse ? WindowBackground : ActiveBorder);
}

void frmMain::setVersionText(const QString &text)
{
    txtVersion->setText(text);
    // The box is in the frame Connect disables: a reader would not say it.
    announce(txtVersion, Label1->text() + QLatin1Char(' ') + text);
}
