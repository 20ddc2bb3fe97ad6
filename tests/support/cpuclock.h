#ifndef CPUCLOCK_H
#define CPUCLOCK_H

#include <QtGlobal>

#include <ctime>

// Processor time of the whole process, every thread.
inline qint64 processCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

#endif
