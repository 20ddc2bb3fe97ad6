#ifndef WINDOWBENCH_H
#define WINDOWBENCH_H

#include "frmmain.h"
#include "timerfixture.h"
#include "updown.h"

#include <QHash>
#include <QLineEdit>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

// The real window, off-screen, with a simulated timer behind each port.
// Each box is noted as it is shown, and answered with OK; a box shown under
// the busy pointer is noted so in front of its text.
class WindowBench : public QObject
{
public:
    WindowBench();
    ~WindowBench() override;
    // Starts the first `ports` sims, configured before, and shows the window;
    // COM1 and COM2 are the bench's own cables either way.
    bool start(int ports = 2);

    PerloSim &sim(int port = 1) { return m_sims.at(size_t(port - 1)); }
    QString cable(int port = 1) const { return m_dir.filePath(QStringLiteral("com%1").arg(port)); }
    frmMain &window() { return *m_window; }
    TimerLink &link() const { return m_window->link(); }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }
    QLineEdit *box(int row) const
    {
        return find<QLineEdit>(QStringLiteral("txtParam(%1)").arg(row));
    }
    UpDown *spinner(int row) const { return find<UpDown>(QStringLiteral("udParam(%1)").arg(row)); }

    // Takes "connect; up 6; fault silent; set" a step at a time, a verb of
    // addVerbs() and its argument each. Fails the test at a step whose verb
    // does not read or whose waits spin.
    void perform(const QString &steps);
    // The rows' texts, "-" for an empty one.
    QString texts() const;
    // What the window shows: the port option chosen and the port, the frames
    // and buttons enabled each in its own right, each row in use ('x', in the
    // Base colour), greyed ('.', in the Button colour) or neither ('?'), and
    // the version, "greyed" unless drawn in the normal text colour:
    // "COM1 open; params get shutter; xxxxxxxx...; V2.10".
    QString state() const;
    // The control with the focus, and a spinner as a screen reader has it:
    // role, name, value and range, "udParam(6) SpinBox Shutter Speed 3 [0 255]".
    QString focus() const;

    QStringList boxes;
    // "port/command " for each command sent with a frame on, or not under the
    // hourglass (Connect's read: the arrow).
    QString wrongMoments;

private:
    using Verb = std::function<void(const QString &argument)>;
    void addVerbs();
    // Returns once every handler the click started has ended.
    void press(const QString &name);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTemporaryDir m_dir;
    std::array<PerloSim, 2> m_sims;
    std::unique_ptr<frmMain> m_window;

    QList<PresentPort> m_adapters; // what the system lists, once "adapters" is done
    char m_dropAt = 0; // the command at which timer 1's line goes

    QHash<QString, Verb> m_verbs;
    QString m_verb; // of the step under way
};

#endif
