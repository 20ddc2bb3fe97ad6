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
    void whereNow_data();
    void whereNow();
};

namespace {

// A USB adapter of one make; "-": no serial number.
PresentPort usb(const char *device, const char *serial = "-")
{
    return { device, "USB Serial", "FTDI", true, 0x0403, 0x6001, QString(serial).remove('-') };
}

} // namespace

void tst_PortMap::comOrder_data()
{
    QTest::addColumn<QList<PresentPort>>("present"); // as the system lists them
    QTest::addColumn<QStringList>("comOrder"); // COM1, COM2, ...
    // Linux's ttyS* slots with no UART behind them, which Qt lists since 6.5;
    // the others have one.
    QTest::addColumn<QStringList>("emptySlots");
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
    const auto row = [](const char *name, const QList<PresentPort> &present, const char *order,
                        const char *empty = "") {
        QTest::newRow(name) << present << QString(order).split(' ', Qt::SkipEmptyParts)
                            << QString(empty).split(' ', Qt::SkipEmptyParts);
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
    const QList<PresentPort> uartSlots{ adapter("/dev/ttyUSB0"), bare("/dev/ttyS3"),
                                        bare("/dev/ttyS2"), bare("/dev/ttyS1"),
                                        bare("/dev/ttyS0") };
    row("Linux 6.5 on: a UART, three empty slots", uartSlots, "/dev/ttyS0 /dev/ttyUSB0",
        "ttyS1 ttyS2 ttyS3");
    row("Linux 6.5 on, a laptop: four empty slots", uartSlots, "/dev/ttyUSB0",
        "ttyS0 ttyS1 ttyS2 ttyS3");
    // Wine's ports come from its registry, with neither maker nor vendor id.
    row("wine", { bare("COM10"), bare("COM2"), bare("COM1") }, "COM1 COM2 COM10");
}

void tst_PortMap::comOrder()
{
    QFETCH(QList<PresentPort>, present);
    QFETCH(QStringList, comOrder);
    QFETCH(QStringList, emptySlots);
    QTemporaryDir sysfs;
    for (const PresentPort &port : present) {
        const QString slot = "class/tty/" + port.device.section('/', -1);
        QFile type(sysfs.filePath(slot + "/type"));
        QVERIFY(QDir(sysfs.path()).mkpath(slot) && type.open(QIODevice::WriteOnly));
        type.write(emptySlots.contains(port.device.section('/', -1)) ? "0\n" : "4\n");
    }
    present = PortMap::withoutEmptySlots(present, sysfs.path());
    QStringList devices;
    for (const PresentPort &port : PortMap::inComOrder(present))
        devices << port.device;
    QCOMPARE(devices, comOrder);
    // With no port there, COM1 is the first built-in port's device, whose open fails.
    QCOMPARE(PortMap::deviceFor(1, present), comOrder.value(0, "/dev/ttyS0"));
}

void tst_PortMap::whereNow_data()
{
    QTest::addColumn<QList<PresentPort>>("atOpen"); // the first is opened
    QTest::addColumn<QList<PresentPort>>("now");
    QTest::addColumn<QString>("reopened"); // empty: the line stays closed
    const PresentPort a1 = usb("/dev/ttyUSB0", "A1"), b2 = usb("/dev/ttyUSB1", "B2");
    const auto row = [](const char *name, QList<PresentPort> atOpen, QList<PresentPort> now,
                        const char *reopened) { QTest::newRow(name) << atOpen << now << reopened; };
    row("back at its path", { a1, b2 }, { a1, b2 }, "/dev/ttyUSB0");
    row("pulled: COM1 now names the other timer's", { a1, b2 }, { b2 }, "");
    row("another adapter at its path", { a1, b2 }, { usb("/dev/ttyUSB0", "C3"), b2 }, "");
    row("back under another name", { a1, b2 }, { b2, usb("/dev/ttyUSB2", "A1") }, "/dev/ttyUSB2");
    row("the only one of its make, no serial number, under another name", { usb("/dev/ttyUSB0") },
        { usb("/dev/ttyUSB1") }, "/dev/ttyUSB1");
    row("two of a make without serial numbers: not told apart",
        { usb("/dev/ttyUSB0"), usb("/dev/ttyUSB1") }, { usb("/dev/ttyUSB1") }, "");
    row("a path the system does not list (a pseudo-terminal)", { { "/tmp/com1", {}, {} } }, {},
        "/tmp/com1");
}

void tst_PortMap::whereNow()
{
    QFETCH(QList<PresentPort>, atOpen);
    QFETCH(QList<PresentPort>, now);
    QFETCH(QString, reopened);
    const PresentPort opened = PortMap::find(atOpen[0].device, atOpen);
    QCOMPARE(PortMap::whereNow(opened, PortMap::madeUnique(opened, atOpen), now), reopened);
}

QTEST_GUILESS_MAIN(tst_PortMap)
#include "tst_portmap.moc"
