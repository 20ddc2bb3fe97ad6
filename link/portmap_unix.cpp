/*
 * Unix side of the port map: a port is known by its system path, an unfilled number n maps to
 * /dev/ttyS<n-1>, and slots whose kernel type reads 0 are dropped.
 */
#include "portmap_p.h"

#include "portmap.h"

#include <QFile>
#include <QSerialPortInfo>

namespace PortMap {

QString deviceOf(const QSerialPortInfo &info)
{
    return info.systemLocation();
}

QString unnumberedDevice(int port)
{
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QList<PresentPort> withoutEmptySlots(QList<PresentPort> ports, const QString &sysfs)
{
    ports.removeIf([&sysfs](const PresentPort &port) {
        // The kernel's port type: 0 (PORT_UNKNOWN) where no UART answered.
        QFile type(sysfs + QStringLiteral("/class/tty/") + port.device.section(QLatin1Char('/'), -1)
                   + QStringLiteral("/type"));
        // A type file that is missing or unreadable keeps the port.
        return type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0";
    });
    return ports;
}

} // namespace PortMap
