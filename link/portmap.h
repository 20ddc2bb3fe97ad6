#ifndef PORTMAP_H
#define PORTMAP_H

#include <QList>
#include <QString>

// A serial port of this computer, as the user would recognise it.
struct PresentPort
{
    QString device; // "/dev/ttyUSB0"; on Windows "COM4"
    QString description; // "FT232R USB UART", when the system knows it
    QString manufacturer; // "FTDI"; Windows' built-in ports: "(Standard port types)"
    bool hasVendorId = false; // of a USB or PCI device
    // What tells one adapter from another of its make when it comes back
    // under another name; a serial number is the only sure sign.
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
};

// Which device a port number stands for. First the ports a cable can reach,
// as Windows numbers them: on Linux built-in UARTs, then USB and ACM adapters,
// each group by device name; on Windows by COM number. Then the ports no cable
// reaches (Bluetooth links), by number. RURUZIDURA_COMn overrides.
namespace PortMap {

// What the system has now, without the empty slots.
QList<PresentPort> systemPorts();

// Leaves out the built-in slots with no UART behind them, which Qt lists since
// Linux 6.5 moved them to another driver; read under `sysfs`, opening nothing.
QList<PresentPort> withoutEmptySlots(QList<PresentPort> ports,
                                     const QString &sysfs = QStringLiteral("/sys"));

QList<PresentPort> inComOrder(QList<PresentPort> ports);

// The device COMn opens, given the ports present: RURUZIDURA_COMn, else the
// n-th port, else /dev/ttyS<n-1> or, on Windows, COMn (whose open then fails
// with the usual reason).
QString deviceFor(int port, const QList<PresentPort> &present);

// Where the line to `opened` is now, after it went away: the same path if
// the same device is there, else the same adapter under another name, known
// by its serial number, or by its make when no other port of that make was
// there at the open (`madeUnique`). Empty when it is nowhere: the
// port a number names now may be another timer's.
QString whereNow(const PresentPort &opened, bool madeUnique, const QList<PresentPort> &present);
// The port `device` is among `present`, or one that is only its path.
PresentPort find(const QString &device, const QList<PresentPort> &present);
// No other port of `port`'s make among `present`.
bool madeUnique(const PresentPort &port, const QList<PresentPort> &present);

// "/dev/ttyUSB0: FT232R USB UART (FTDI)" or "COM4: USB Serial Port (FTDI)",
// or as much of it as is known.
QString describe(const PresentPort &port);

} // namespace PortMap

#endif
