#include "figures.h"
#include "frmmain.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// 7. "Connect" in the window against a timer paced at 2400 baud, from the
// click to the handler's return with "Test Shutter" on and "Set" off. The
// floor is the 33 bytes of "/V", "V2.10\r\nOK", "/Z", "OK", "/D" and the block
// at 10 bits each; 50 ms over it, a wait sleeps in slices or a reply waits for
// the watchdog.
QList<Figure> connectDuration()
{
    const QList<double> durations = sampled(12, [] {
        SimLink timer([](PerloSim &sim) { sim.setLinePaced(true); });
        frmMain window;
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        // A failure's box holds the click until then, far over the goal.
        QTimer::singleShot(3000, &window, &QApplication::closeAllWindows);
        auto button = [&](const char *name) { return window.findChild<QPushButton *>(name); };
        return msTaken([&] {
            button("btnConnect")->click();
            return exposed && button("btnShutter")->isEnabled() && !button("btnSet")->isEnabled();
        });
    });
    return { { "7. Connect, click to final state [ms]", durations, 33 * 10 * 1000.0 / 2400 + 50 } };
}
