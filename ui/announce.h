#ifndef ANNOUNCE_H
#define ANNOUNCE_H

#include <QString>

class QObject;

// Has a screen reader say `message` about `object`, though the focus is
// elsewhere; before Qt 6.8 there is no such event, and nothing is said.
void announce(QObject *object, const QString &message);

#endif
