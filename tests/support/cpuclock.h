#ifndef CPUCLOCK_H
#define CPUCLOCK_H

#include <QtGlobal>

#include <ctime>

inline qint64 cpuNs(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// Processor time of the calling thread only: the link's and the window's, not
// the simulated timer's on its own thread.
inline qint64 threadCpuNs()
{
    return cpuNs(CLOCK_THREAD_CPUTIME_ID);
}
// Processor time of the whole process, every thread.
inline qint64 processCpuNs()
{
    return cpuNs(CLOCK_PROCESS_CPUTIME_ID);
}

#endif
