// Which device COM1 and COM2 open: the ports a cable reaches first, in the
// order Windows numbers them, then the others, Bluetooth links above all.
#include "portmap.h"

#include <QtTest>

Q_DECLARE_METATYPE(PresentPort)

class tst_PortMap : public QObject
{
    Q_OBJECT
private slots:
    void comOrder_data();
    void comOrder();
};

void tst_PortMap::comOrder_data()
{
    QTest::addColumn<QList<PresentPort>>("present"); // as the system lists them
    QTest::addColumn<QStringList>("comOrder"); // COM1, COM2, ...
    // Each as QSerialPortInfo reports it on Windows (the maker from the driver,
    // the vendor id from the device's "VID_" or "VEN_") or Linux (from sysfs or
    // udev: a UART gives nothing, an rfcomm link has no device behind it).
    const auto adapter = [](const char *device) { return PresentPort{ device, {}, "FTDI", true }; };
    const auto builtIn = [](const char *device) {
        return PresentPort{ device, {}, "(Standardanschlusstypen)", false };
    };
    const auto bluetooth = [](const char *device) {
        return PresentPort{ device, {}, "Microsoft", false };
    };
    const auto bare = [](const char *device) { return PresentPort{ device, {}, {}, false }; };
    const auto row = [](const char *name, const QList<PresentPort> &present, const char *order) {
        QTest::newRow(name) << present << QString(order).split(' ', Qt::SkipEmptyParts);
    };
    row("none", {}, "");
    row("one adapter", { adapter("/dev/ttyUSB0") }, "/dev/ttyUSB0");
    row("Linux: built-in, then adapters, each by number past 9",
        { adapter("/dev/ttyUSB10"), bare("/dev/ttyS1"), adapter("/dev/ttyUSB2"),
          adapter("/dev/ttyACM0"), bare("/dev/ttyS0") },
        "/dev/ttyS0 /dev/ttyS1 /dev/ttyACM0 /dev/ttyUSB2 /dev/ttyUSB10");
    row("Windows: built-in and adapters by number past 9",
        { adapter("COM10"), adapter("COM9"), builtIn("COM2") }, "COM2 COM9 COM10");
    row("desktop: built-in COM1, adapter COM4", { adapter("COM4"), builtIn("COM1") }, "COM1 COM4");
    row("laptop: Bluetooth COM3 and COM4, adapter COM5",
        { bluetooth("COM3"), bluetooth("COM4"), adapter("COM5") }, "COM5 COM3 COM4");
    // Intel's serial-over-LAN port is a PCI device ("VEN_8086"), as a PCI
    // serial card is: counted among the ports a cable reaches.
    row("serial-over-LAN COM3, adapter COM4", { { "COM3", {}, "Intel", true }, adapter("COM4") },
        "COM3 COM4");
    row("only Bluetooth links", { bluetooth("COM4"), bluetooth("COM3") }, "COM3 COM4");
    row("Linux: a Bluetooth link and an adapter", { bare("/dev/rfcomm0"), adapter("/dev/ttyUSB0") },
        "/dev/ttyUSB0 /dev/rfcomm0");
    // Wine's ports come from its registry, with neither maker nor vendor id.
    row("wine", { bare("COM10"), bare("COM2"), bare("COM1") }, "COM1 COM2 COM10");
}

void tst_PortMap::comOrder()
{
    QFETCH(QList<PresentPort>, present);
    QFETCH(QStringList, comOrder);
    QStringList devices;
    for (const PresentPort &port : PortMap::inComOrder(present))
        devices << port.device;
    QCOMPARE(devices, comOrder);
    // With no port there, COM1 is the first built-in port's device, whose open fails.
    QCOMPARE(PortMap::deviceFor(1, present), comOrder.value(0, "/dev/ttyS0"));
}

QTEST_GUILESS_MAIN(tst_PortMap)
#include "tst_portmap.moc"
