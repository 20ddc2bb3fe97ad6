#include "portmap.h"
#include "portmap_p.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace PortMap {
namespace {

QString fileName(const PresentPort &port)
{
    return port.device.section(QLatin1Char('/'), -1);
}

bool isAdapter(const PresentPort &port)
{
    const QString name = fileName(port);
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// Windows names the maker of its built-in ports "(Standard port types)", in
// the system's language but always in parentheses.
bool hasStandardMaker(const PresentPort &port)
{
    const QString &maker = port.manufacturer;
    return maker.startsWith(QLatin1Char('(')) && maker.endsWith(QLatin1Char(')'));
}

// A built-in port or an adapter. Bluetooth links come with neither a vendor id
// nor a standard maker, and Linux names them rfcomm*, not tty* as its UARTs.
bool cableReaches(const PresentPort &port)
{
    return port.hasVendorId || hasStandardMaker(port)
            || fileName(port).startsWith(QLatin1String("tty"));
}

// "/dev/ttyUSB2" before "/dev/ttyUSB10".
bool byDeviceName(const PresentPort &a, const PresentPort &b)
{
    auto split = [](const QString &device) {
        qsizetype digits = device.size();
        while (digits > 0 && device.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(device.left(digits), device.mid(digits).toULongLong());
    };
    return split(a.device) < split(b.device);
}

// What the system reports of the device, wherever it is plugged in.
bool sameDevice(const PresentPort &a, const PresentPort &b)
{
    return a.hasVendorId == b.hasVendorId && a.vendorId == b.vendorId && a.productId == b.productId
            && a.description == b.description && a.serialNumber == b.serialNumber;
}

} // namespace

QList<PresentPort> systemPorts()
{
    QList<PresentPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({ deviceOf(info), info.description(), info.manufacturer(),
                       info.hasVendorIdentifier(), info.vendorIdentifier(),
                       info.productIdentifier(), info.serialNumber() });
    return withoutEmptySlots(ports);
}

QList<PresentPort> inComOrder(QList<PresentPort> ports)
{
    std::sort(ports.begin(), ports.end(), [](const PresentPort &a, const PresentPort &b) {
        if (cableReaches(a) != cableReaches(b))
            return cableReaches(a);
        if (isAdapter(a) != isAdapter(b))
            return isAdapter(b);
        return byDeviceName(a, b);
    });
    return ports;
}

QString deviceFor(int port, const QList<PresentPort> &present)
{
    const QByteArray override = qgetenv("RURUZIDURA_COM" + QByteArray::number(port));
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    const QList<PresentPort> numbered = inComOrder(present);
    if (port >= 1 && port <= numbered.size())
        return numbered.at(port - 1).device;
    return unnumberedDevice(port);
}

PresentPort find(const QString &device, const QList<PresentPort> &present)
{
    for (const PresentPort &port : present) {
        if (port.device == device)
            return port;
    }
    return { device, {}, {} };
}

bool madeUnique(const PresentPort &port, const QList<PresentPort> &present)
{
    return std::count_if(present.begin(), present.end(),
                         [&](const PresentPort &p) { return sameDevice(p, port); })
            <= 1;
}

QString whereNow(const PresentPort &opened, bool madeUnique, const QList<PresentPort> &present)
{
    if (sameDevice(find(opened.device, present), opened))
        return opened.device;
    // Built-in ports do not move; adapters of one make without a serial
    // number are told apart only by their names.
    if (!opened.hasVendorId || (opened.serialNumber.isEmpty() && !madeUnique))
        return {};
    for (const PresentPort &port : present) {
        if (sameDevice(port, opened))
            return port.device;
    }
    return {};
}

QString describe(const PresentPort &port)
{
    QString text = port.device;
    if (!port.description.isEmpty())
        text += QStringLiteral(": ") + port.description;
    if (hasStandardMaker(port))
        text += QLatin1Char(' ') + port.manufacturer;
    else if (!port.manufacturer.isEmpty())
        text += QStringLiteral(" (%1)").arg(port.manufacturer);
    return text;
}

} // namespace PortMap
