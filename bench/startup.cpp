#include "figures.h"

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

// 8. The real program, off-screen as this process is, from its spawn until it
// has ended on a SIGTERM sent at once: held from its spawn, by the mask it
// inherits from here, until its window is up to close as its close button
// does. Then the peak resident memory of the largest of those runs. A
// start-up that loads or computes too much shows in both.
QList<Figure> startUp()
{
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    const QList<double> spans = sampled(5, [] {
        QProcess program;
        return msTaken([&] {
            program.start(QStringLiteral(RURUZIDURA_PATH), {});
            program.terminate();
            return program.waitForFinished() && program.exitStatus() == QProcess::NormalExit
                    && program.exitCode() == 0;
        });
    });
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return { { "8a. ruruzidura, spawn to closed [ms]", spans, 300 },
             { "8b. ruruzidura, peak resident [MB]", { children.ru_maxrss / 1024.0 }, 60, 1 } };
}
