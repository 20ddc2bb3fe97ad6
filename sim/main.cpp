// perlo-sim: a simulated PERLO-II timer on a pseudo-terminal.
#include "closingsignals.h"
#include "perlosim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Configures one simulated timer from the command line and runs it until a closing signal ends the
// event loop; bad options exit with 2, failures to open a file, the terminal or the link with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("perlo-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(
            "A simulated PERLO-II camera timer on a pseudo-terminal. Prints the path of "
            "the serial end; point RURUZIDURA_COM1 at it.");
    parser.addHelpOption();
    const QCommandLineOption generation("generation", "Firmware block length: 8 or 16.", "bytes",
                                        "16");
    const QCommandLineOption version("firmware", "Version text answered to /V.", "text", "V2.10");
    const QCommandLineOption link("link", "Also make a symlink to the serial end at <path>.",
                                  "path");
    const QCommandLineOption fullSpeed("full-speed", "Send at full speed instead of 2400 baud.");
    // The help text for --fault is built from the same table that faultFromName reads, so each
    // name listed there is accepted.
    QStringList faultNames;
    for (const PerloSim::Fault known : PerloSim::faults())
        faultNames.append(PerloSim::faultName(known));
    const QCommandLineOption fault(
            "fault", QStringLiteral("Misbehave: %1.").arg(faultNames.join(", ")), "kind", "none");
    const QCommandLineOption delay("delay", "Wait <ms> before every reply.", "ms", "0");
    const QCommandLineOption strict("strict", "Refuse /P blocks sent too fast.");
    const QCommandLineOption wireLog(
            "wire-log", "Append every byte received to <file>: steady clock in ns, byte in hex.",
            "file");
    const QCommandLineOption pacing(
            "pacing", "Print the pace that --strict wants of a /P block, in ns, and exit.");
    parser.addOptions(
            { generation, version, link, fullSpeed, fault, delay, strict, wireLog, pacing });
    parser.process(app);
    // --pacing prints the strict-mode thresholds and exits before any option is checked or any
    // terminal opened, so a script can read them without starting a timer.
    if (parser.isSet(pacing)) {
        std::printf("block-lead-ns %lld\nblock-byte-gap-ns %lld\n",
                    qlonglong(PerloSim::BlockLeadNs), qlonglong(PerloSim::BlockByteGapNs));
        return 0;
    }

    bool faultKnown = false;
    const PerloSim::Fault chosenFault = PerloSim::faultFromName(parser.value(fault), &faultKnown);
    // toInt gives 0 for text that is not a number, which then fails the 8-or-16 test below rather
    // than passing unnoticed.
    const int blockLen = parser.value(generation).toInt();
    bool delayKnown = false;
    const int replyDelay = parser.value(delay).toInt(&delayKnown);
    if (!faultKnown || (blockLen != 8 && blockLen != 16) || !delayKnown || replyDelay < 0) {
        std::fprintf(stderr, "perlo-sim: unknown fault, generation or delay\n");
        return 2;
    }

    PerloSim sim;
    sim.setLogging(false); // --wire-log writes what it receives as it comes
    sim.setGeneration(blockLen);
    sim.setVersion(parser.value(version).toLatin1());
    sim.setLinePaced(!parser.isSet(fullSpeed));
    sim.setFault(chosenFault);
    sim.setReplyDelay(replyDelay);
    sim.setStrict(parser.isSet(strict));

    QFile log(parser.value(wireLog));
    if (parser.isSet(wireLog)) {
        // Unbuffered append: each line goes to the file at the moment it is written, and earlier
        // runs' lines are kept.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "perlo-sim: %s: %s\n", qPrintable(log.fileName()),
                         qPrintable(log.errorString()));
            return 1;
        }
        // Another program reads it while the timer runs: a whole line per write.
        QObject::connect(&sim, &PerloSim::byteReceived, &log, [&log](quint8 byte, qint64 ns) {
            log.write(QByteArray::number(ns) + ' '
                      + QByteArray::number(byte, 16).rightJustified(2, '0') + '\n');
        });
    }

    QString error;
    // The link is made only after start() succeeds, because it points at the slave path that
    // start() fills in.
    if (!sim.start(&error) || (parser.isSet(link) && !sim.makeLink(parser.value(link), &error))) {
        std::fprintf(stderr, "perlo-sim: %s\n", qPrintable(error));
        return 1;
    }
    // Ends the event loop, so that the link is removed.
    ClosingSignals::onArrival(&app, &QCoreApplication::quit);
    std::printf("perlo-sim: a %d-byte timer (%s) on %s\n", blockLen,
                qPrintable(parser.value(version)), qPrintable(sim.portPath()));
    // Flushed so that a program reading stdout through a pipe gets the path now, not when the
    // simulator exits.
    std::fflush(stdout);
    return app.exec();
}
