#include "closingsignals.h"
#include "frmmain.h"
#include "simulatedtimers.h"
#include "stopwatchicon.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    // A logout, a terminal's Ctrl+C or a script's kill closes the window as
    // its close button does: the exchange is abandoned and the port released.
    // Until the window is there to close, the signal waits.
    ClosingSignals::hold();
    QApplication::setApplicationName(QStringLiteral("RURUZidura"));
    QApplication::setApplicationVersion(QStringLiteral(RURUZIDURA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("Configures the PERLO-II camera timer over a serial port."));
    // Qt's own single-dash options (-stylesheet) must not read as -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulatedTimer(
            QStringLiteral("simulated-timer"),
            QStringLiteral(
                    "Offer simulated timers: COM1 with eleven parameters, COM2 with eight."));
    parser.addOption(simulatedTimer);
    // QApplication needs a display, and only it takes Qt's options (-platform)
    // out of the arguments: help and version are answered before it, the rest
    // of the arguments judged after.
    {
        const QCoreApplication bare(argc, argv);
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet(help))
            parser.showHelp();
        if (parser.isSet(version))
            parser.showVersion();
    }
    QApplication app(argc, argv);
    parser.process(app);
    // Lets docks and task switchers match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(RURUZIDURA_APP_ID));
    QApplication::setWindowIcon(stopwatchIcon());
    // The "simulated timer" entries: COM1 and COM2 are the two generations.
    if (parser.isSet(simulatedTimer)) {
        qputenv("RURUZIDURA_COM1", "sim:16");
        qputenv("RURUZIDURA_COM2", "sim:8");
    }
    // Outlives the window, whose port may be one of them.
    SimulatedTimers simulatedTimers;
    frmMain window;
    window.link().comPERLO.setStandIn(
            [&](const QString &device) { return simulatedTimers.lineFor(device); });
    window.show();
    ClosingSignals::onArrival(&window, [&window] { window.close(); });
    return app.exec();
}
