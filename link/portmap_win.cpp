#include "portmap_p.h"

#include "portmap.h"

#include <QSerialPortInfo>

namespace PortMap {

// Windows names its ports "COM4", and QSerialPort opens them by that name.
QString deviceOf(const QSerialPortInfo &info)
{
    return info.portName();
}

QString unnumberedDevice(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

// Windows lists only the ports it has a device for.
QList<PresentPort> withoutEmptySlots(QList<PresentPort> ports, const QString &)
{
    return ports;
}

} // namespace PortMap
