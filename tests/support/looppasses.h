#ifndef LOOPPASSES_H
#define LOOPPASSES_H

#include <QAbstractEventDispatcher>
#include <QObject>

// Counts the passes of this thread's event loop from its construction. A wait
// that sleeps in the loop passes once for each event that wakes it (a byte, a
// timer, a click); a wait that polls passes tens of thousands of times a
// second, however busy the machine. Processor time cannot tell the two apart:
// the work around a wait (painting, opening a port, a sanitizer's slowness)
// costs as much as a short spin, and more on a loaded machine.
class LoopPasses
{
public:
    LoopPasses()
        : m_connection(QObject::connect(QAbstractEventDispatcher::instance(),
                                        &QAbstractEventDispatcher::awake, [this] { ++m_count; }))
    {
    }
    ~LoopPasses() { QObject::disconnect(m_connection); }
    LoopPasses(const LoopPasses &) = delete;
    LoopPasses &operator=(const LoopPasses &) = delete;

    qint64 count() const { return m_count; }
    // Whether `wallMs` passed in a loop that slept: the program wakes at most
    // every 5 ms (Set's pauses; 37 passes in Set's 190 ms), a few times more
    // around a click or a reply, and for each chunk of a flood (76 in 500 ms).
    // A wait that spins passes 700,000 times a second here, and still tens of
    // thousands sharing a core under the sanitizers: a spin of 10 ms shows.
    bool slept(qint64 wallMs) const { return m_count <= 50 + wallMs; }

private:
    QMetaObject::Connection m_connection;
    qint64 m_count = 0;
};

#endif
