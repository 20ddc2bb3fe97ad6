#include "timerfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <cstdlib>

HangGuard::HangGuard(const QString &what, int seconds)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [what, seconds] {
        // The wait cannot be unwound from here: fail the row, then end at once.
        QTest::qFail(
                qPrintable(QStringLiteral("%1: still running after %2 s").arg(what).arg(seconds)),
                __FILE__, __LINE__);
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    });
    m_timer.start(seconds * 1000);
}

SimLink::SimLink(const std::function<void(PerloSim &)> &setUp)
    : sim([&](PerloSim &timer) {
          timer.setLinePaced(false);
          if (setUp)
              setUp(timer);
      })
{
    const QString cable = dir.filePath(QStringLiteral("com1"));
    sim.call([&](PerloSim &timer) { timer.makeLink(cable); });
    qputenv("RURUZIDURA_COM1", QFile::encodeName(cable));
    // Were the variable not read, COM1 would still be this timer, never a real port.
    link.comPERLO.setPortLister([cable] { return QList<PresentPort>{ { cable, {}, {} } }; });
    link.Form_Load();
}

QByteArray SimLink::received()
{
    QByteArray bytes;
    sim.call([&](PerloSim &timer) { bytes = timer.receivedBytes(); });
    return bytes;
}

QByteArray blockOf(const QList<int> &rows)
{
    QByteArray block(PerloSim::MaxBlockLen, '\0');
    for (qsizetype i = 0; i < rows.size(); ++i)
        block[i] = char(quint8(rows[i]));
    return block;
}
