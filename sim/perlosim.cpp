/*
 * Simulates the timer's side of the serial exchange. Bytes from the attached SimLine pass through
 * a small parser that spots "/x" commands and collects a "/P" block; handleCommand and finishBlock
 * then pick an answer from a script, a fault, or the static answerTo chain. Answers are queued as
 * chunks in m_pending, m_chunkTimer moves each one into m_tx after its delay, and transmit drains
 * m_tx into the line, either paced at ByteNs per byte or at full speed. stopTalking and
 * forgetConversation reset all of this shared state when the program leaves or the line is
 * dropped.
 */
#include "perlosim.h"
#include "inprocessline.h"
#include "simline.h"

#include <QFile>

#include <chrono>
#include <utility>

namespace {

// The order here is the order faults() returns. Both name lookups scan the table: "split" gives
// Fault::SplitReplies, and SplitReplies gives "split".
constexpr std::pair<PerloSim::Fault, const char *> FaultNames[] = {
    { PerloSim::Fault::None, "none" },        { PerloSim::Fault::Silent, "silent" },
    { PerloSim::Fault::RefuseAll, "refuse" }, { PerloSim::Fault::SplitReplies, "split" },
    { PerloSim::Fault::LowerCase, "lower" },  { PerloSim::Fault::Garbage, "garbage" },
    { PerloSim::Fault::Stream, "stream" },    { PerloSim::Fault::ShortBlock, "short" },
    { PerloSim::Fault::LongBlock, "long" },   { PerloSim::Fault::HangUp, "hangup" },
};
// A stream stops refilling after 30 s even if no command ever comes to end it.
constexpr qint64 MaxStreamNs = 30 * 1000000000LL;

QByteArray junk()
{
    // Plenty of text, never an "OK" or "ER".
    static const QByteArray line = "abcdefghijklmnopqrstuvwxyz 0123456789 garbage\r\n";
    // 64 copies of a 47-byte line: 3008 bytes per refill.
    return line.repeated(64);
}

} // namespace

PerloSim::PerloSim(QObject *parent)
    : QObject(parent), m_block(QByteArray::fromHex("190a0304140505010a021e0000000000"))
{
    // Single-shot precise timers: each delay is armed afresh from now, and Qt's coarse timers
    // could stretch a delay of a few ms by several percent.
    m_chunkTimer.setSingleShot(true);
    m_chunkTimer.setTimerType(Qt::PreciseTimer);
    m_lineTimer.setSingleShot(true);
    m_lineTimer.setTimerType(Qt::PreciseTimer);
    m_hangUpTimer.setSingleShot(true);
    connect(&m_hangUpTimer, &QTimer::timeout, this, &PerloSim::hangUp);
    // Moves the first pending chunk into the send buffer, sends what the pace allows, then arms
    // the next chunk's delay counted from now, so the delays add up chunk by chunk.
    connect(&m_chunkTimer, &QTimer::timeout, this, [this] {
        if (m_pending.isEmpty())
            return;
        const Chunk chunk = m_pending.takeFirst();
        m_tx += chunk.bytes;
        transmit();
        startNextChunk();
    });
    connect(&m_lineTimer, &QTimer::timeout, this, &PerloSim::transmit);
}

PerloSim::~PerloSim()
{
    // Deletes the line and removes any symlink, so a simulator that is simply destroyed leaves no
    // link behind.
    hangUp();
}

qint64 PerloSim::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

const QList<PerloSim::Fault> &PerloSim::faults()
{
    static const QList<Fault> all = [] {
        QList<Fault> list;
        for (const auto &[fault, name] : FaultNames)
            list.append(fault);
        return list;
    }();
    return all;
}

QString PerloSim::faultName(Fault fault)
{
    for (const auto &[known, name] : FaultNames) {
        if (known == fault)
            return QString::fromLatin1(name);
    }
    return {};
}

QByteArray PerloSim::Reply::bytes() const
{
    QByteArray all;
    for (const Chunk &chunk : chunks)
        all += chunk.bytes;
    return all;
}

PerloSim::Reply PerloSim::answerTo(char command, const Setting &setting)
{
    const Fault fault = setting.fault;
    // "/D" sends the stored block, cut to the generation's length, unless the fault replaces every
    // answer with text; RefuseAll and Garbage therefore answer "/D" through textUnder like any
    // other command.
    if (command == 'D' && fault != Fault::RefuseAll && fault != Fault::Garbage)
        return replyUnder(fault, blockUnder(fault, setting.block.left(setting.blockLen)),
                          setting.replyDelayMs);
    // Under "/S" the answer comes after the shutter time on top of the reply delay; byte 6 equal
    // to 5 adds 500 ms.
    const int shutterMs = command == 'S' ? shutterOpenMs(setting.block) : 0;
    return replyUnder(fault, textUnder(fault, textFor(command, setting.version, setting.blockLen)),
                      setting.replyDelayMs + shutterMs);
}

QByteArray PerloSim::textFor(char command, const QByteArray &version, int blockLen)
{
    switch (command) {
    case 'V':
        return version + "\r\nOK";
    case 'Z':
        // The 8-byte firmware refuses "/Z"; a refusal is how the program tells the two generations
        // apart.
        return blockLen == 16 ? "OK" : "ER";
    case 'P':
    case 'S':
        return "OK";
    default:
        return "ER";
    }
}

int PerloSim::shutterOpenMs(const QByteArray &block)
{
    // Relies on the block having at least 7 bytes, which setBlock and the constructor provide by
    // keeping 16. The quint8 cast keeps bytes above 127 positive, up to 25500 ms.
    return quint8(block[6]) * 100;
}

QByteArray PerloSim::textUnder(Fault fault, const QByteArray &text)
{
    switch (fault) {
    case Fault::RefuseAll:
        return "ER";
    case Fault::LowerCase:
        return text.toLower();
    case Fault::Garbage:
        return "#?~ no marker here\r\n";
    default:
        return text;
    }
}

QByteArray PerloSim::blockUnder(Fault fault, const QByteArray &block)
{
    QByteArray bytes = block;
    if (fault == Fault::ShortBlock)
        bytes.chop(1);
    else if (fault == Fault::LongBlock)
        bytes.append("\x01\x02\x03\x04", 4);
    return bytes;
}

PerloSim::Reply PerloSim::replyUnder(Fault fault, const QByteArray &bytes, int delayMs)
{
    Reply reply;
    if (fault == Fault::SplitReplies) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            reply.chunks.append({ i == 0 ? delayMs : SplitGapMs, bytes.mid(i, 1) });
    } else if (fault == Fault::HangUp) {
        // Half, rounded down: a 9-byte version reply sends only its first 4 bytes, so its "OK"
        // never arrives.
        reply.chunks.append({ delayMs, bytes.left(bytes.size() / 2) });
        reply.hangsUp = true;
    } else {
        reply.chunks.append({ delayMs, bytes });
    }
    return reply;
}

// `ok` must not be null. An unknown name returns None with *ok false, so the caller cannot mistake
// it for "none".
PerloSim::Fault PerloSim::faultFromName(const QString &name, bool *ok)
{
    for (const auto &[fault, known] : FaultNames) {
        if (name == QLatin1String(known)) {
            *ok = true;
            return fault;
        }
    }
    *ok = false;
    return Fault::None;
}

bool PerloSim::start(QString *error)
{
    SimLine *line = openPseudoTerminalLine(this, &m_slavePath, error);
    if (!line)
        return false;
    attach(line);
    return true;
}

void PerloSim::startInProcess(ProgramEnd *programEnd)
{
    m_slavePath.clear();
    // There is no path for an in-process line, so portPath() returns an empty string.
    attach(new InProcessLine(programEnd, this));
}

void PerloSim::attach(SimLine *line)
{
    m_line = line;
    // Clears the parser and any queued reply, so nothing from an earlier line carries over.
    forgetConversation();
    connect(line, &SimLine::received, this, &PerloSim::onReceived);
    connect(line, &SimLine::writable, this, &PerloSim::transmit);
    // The program that let go hears nothing more of what it asked. A timer
    // cannot tell that it went: a block cut short takes the next program's
    // commands for its rest.
    connect(line, &SimLine::programLeft, this, &PerloSim::stopTalking);
}

bool PerloSim::makeLink(const QString &linkPath, QString *error)
{
    // Any file already at the path, such as a link left by an earlier run, is removed first;
    // otherwise QFile::link would fail.
    QFile::remove(linkPath);
    if (!QFile::link(m_slavePath, linkPath)) {
        if (error)
            *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, m_slavePath);
        return false;
    }
    m_linkPath = linkPath;
    return true;
}

void PerloSim::setGeneration(int blockLen)
{
    // Any value other than 8 becomes 16.
    m_blockLen = blockLen == 8 ? 8 : 16;
}

void PerloSim::setBlock(const QByteArray &block)
{
    // The stored block is cut or zero-padded to 16 bytes, so an 8-byte input gets eight zero bytes
    // appended.
    m_block = block.left(MaxBlockLen);
    m_block.append(MaxBlockLen - m_block.size(), '\0');
}

QByteArray PerloSim::receivedBytes() const
{
    QByteArray bytes;
    bytes.reserve(m_received.size());
    for (const Received &r : m_received)
        bytes.append(char(r.byte));
    return bytes;
}

QList<PerloSim::Sent> PerloSim::takeSent()
{
    // Resets the byte count, so the next take may again log up to SentLogBytes.
    m_sentBytes = 0;
    return std::exchange(m_sent, {});
}

bool PerloSim::isReplying() const
{
    // Streaming bytes in m_tx do not count as a reply.
    return !m_pending.isEmpty() || m_chunkTimer.isActive() || (!m_streaming && !m_tx.isEmpty());
}

void PerloSim::forgetConversation()
{
    stopTalking();
    m_parse = Parse::Idle;
}

void PerloSim::stopTalking()
{
    stopStreaming();
    m_chunkTimer.stop();
    m_lineTimer.stop();
    m_pending.clear();
    m_tx.clear();
    m_lineSent = 0;
    m_hangUpArmed = false;
}

void PerloSim::hangUp()
{
    forgetConversation();
    m_hangUpTimer.stop();
    delete std::exchange(m_line, nullptr);
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    m_linkPath.clear();
}

void PerloSim::onReceived(const QByteArray &bytes)
{
    // Every byte of one read shares a single timestamp. A block that arrives in one read therefore
    // shows gaps of 0 ns, and strict mode refuses it.
    const qint64 ns = nowNs();
    for (qsizetype i = 0; i < bytes.size() && m_line; ++i)
        handleByte(quint8(bytes[i]), ns);
}

void PerloSim::handleByte(quint8 byte, qint64 ns)
{
    if (m_logging)
        m_received.append({ ns, byte });
    emit byteReceived(byte, ns);
    // Idle skips anything but "/". In Slash, further slashes are skipped, so "//V" reads as V.
    // Block takes m_blockLen raw bytes, slashes included.
    switch (m_parse) {
    case Parse::Block:
        m_incomingBlock.append(char(byte));
        m_incomingTimes.append(ns);
        if (m_incomingBlock.size() == m_blockLen)
            finishBlock();
        return;
    case Parse::Slash:
        if (byte == '/')
            return;
        m_parse = Parse::Idle;
        handleCommand(char(byte), ns);
        return;
    case Parse::Idle:
        // Anything but "/" is noise on the line: wait for the next command.
        if (byte == '/')
            m_parse = Parse::Slash;
        return;
    }
}

void PerloSim::handleCommand(char command, qint64 ns)
{
    stopStreaming();
    emit commandReceived(command);
    // Nothing is sent for "/P" until its block is complete.
    if (command == 'P') {
        m_parse = Parse::Block;
        m_commandNs = ns;
        m_incomingBlock.clear();
        m_incomingTimes.clear();
        return;
    }
    if (!answeredOtherwise(command))
        send(answerTo(command, setting()));
}

void PerloSim::finishBlock()
{
    m_parse = Parse::Idle;
    // A first byte 100 ms after the command passes. So do later bytes 5 ms apart, the program's
    // own pace, but not 4 ms.
    bool onTime = m_incomingTimes.first() - m_commandNs >= BlockLeadNs;
    for (qsizetype i = 1; i < m_incomingTimes.size(); ++i)
        onTime = onTime && m_incomingTimes[i] - m_incomingTimes[i - 1] >= BlockByteGapNs;
    if (m_strict && !onTime) {
        // A refused block leaves the stored one unchanged; the "ER" still goes through replyUnder,
        // so split or hang-up faults shape it too.
        send(replyUnder(m_fault, "ER", m_replyDelayMs));
        return;
    }
    if (m_fault != Fault::RefuseAll && !m_scripts.contains('P')) {
        // Only the generation's prefix is overwritten; the remaining bytes of the 16 are kept.
        m_block.replace(0, m_blockLen, m_incomingBlock);
        emit blockWritten(m_incomingBlock);
    }
    if (!answeredOtherwise('P'))
        send(answerTo('P', setting()));
}

bool PerloSim::answeredOtherwise(char command)
{
    // A script takes precedence over any fault. Silent and Stream never reach answerTo.
    if (m_scripts.contains(command)) {
        reply(m_scripts.value(command));
        return true;
    }
    switch (m_fault) {
    case Fault::Silent:
        return true;
    case Fault::Stream:
        startStreaming();
        return true;
    default:
        return false;
    }
}

PerloSim::Setting PerloSim::setting() const
{
    return { m_fault, m_blockLen, m_block, m_version, m_replyDelayMs };
}

void PerloSim::send(const Reply &answer)
{
    if (answer.hangsUp)
        m_hangUpArmed = true;
    reply(answer.chunks);
}

void PerloSim::reply(const QList<Chunk> &chunks)
{
    // When a chain is already running, the new chunks queue after the existing ones and the chain
    // picks them up; starting another timer would cut short the current chunk's delay.
    const bool idle = m_pending.isEmpty() && !m_chunkTimer.isActive();
    m_pending += chunks;
    if (idle)
        startNextChunk();
}

void PerloSim::startNextChunk()
{
    if (!m_pending.isEmpty()) {
        m_chunkTimer.start(m_pending.first().delayMs);
        return;
    }
    if (m_hangUpArmed) {
        m_hangUpArmed = false;
        // The line closes 20 ms after the last chunk reaches the send buffer; hangUp discards
        // whatever is still unsent then.
        m_hangUpTimer.start(20);
    }
}

void PerloSim::transmit()
{
    if (!m_line || m_tx.isEmpty()) {
        if (m_line)
            m_line->notifyWhenWritable(false);
        return;
    }
    qsizetype count = m_tx.size();
    if (m_paced && !m_streaming) {
        const qint64 now = nowNs();
        // The pace clock restarts only at the first byte of a fresh reply, not between chunks of
        // the same one.
        if (!m_lineTimer.isActive() && m_lineSent == 0)
            m_lineStartNs = now;
        // Bytes whose time has come, plus one, so the first byte goes at once. Nine ms after the
        // start, 9000000 / 4166666 + 1 = 3 are due; if 1 has been sent, 2 more go.
        const qint64 due = (now - m_lineStartNs) / ByteNs + 1;
        count = qMin<qint64>(count, qMax<qint64>(0, due - m_lineSent));
    }
    const qint64 written = count > 0 ? m_line->send(m_tx.constData(), count) : 0;
    if (written > 0) {
        if (m_logging && m_sentBytes < SentLogBytes) {
            const qsizetype kept = qMin<qsizetype>(written, SentLogBytes - m_sentBytes);
            m_sent.append({ nowNs(), m_tx.left(kept) });
            m_sentBytes += kept;
        }
        m_tx.remove(0, written);
        if (!m_streaming) // a stream goes at full speed, outside the pacing
            m_lineSent += written;
    } else if (written < 0) {
        m_tx.clear(); // nobody is listening any more
        m_streaming = false;
    }

    // Kept above 4096 bytes so the line always has junk to take, until 30 s have passed.
    if (m_streaming && m_tx.size() < 4096) {
        if (nowNs() - m_streamStartNs < MaxStreamNs)
            m_tx += junk();
        else
            m_streaming = false;
    }

    if (m_tx.isEmpty()) {
        // Resetting the count lets the next reply restart the pace clock.
        m_lineSent = 0;
        m_line->notifyWhenWritable(false);
        return;
    }
    if (m_paced && !m_streaming) {
        const qint64 nextNs = m_lineStartNs + lineNs(m_lineSent);
        const qint64 waitNs = qMax<qint64>(0, nextNs - nowNs());
        // Rounded up to whole milliseconds so the timer never fires before the next byte is due;
        // 1.2 ms becomes 2 ms.
        m_lineTimer.start(int((waitNs + 999999) / 1000000));
    } else {
        // At full speed, the line's writable signal calls transmit again.
        m_line->notifyWhenWritable(true);
    }
}

void PerloSim::startStreaming()
{
    // Starts the stream with a first batch and sends it at once.
    m_streaming = true;
    m_streamStartNs = nowNs();
    m_tx += junk();
    transmit();
}

void PerloSim::stopStreaming()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    m_tx.clear();
    // The next paced reply starts afresh, not behind the stream's bytes.
    m_lineSent = 0;
    m_lineTimer.stop();
}
