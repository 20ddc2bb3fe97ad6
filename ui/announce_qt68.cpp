/*
 * Raises an accessibility announcement event on the given object, and a screen reader speaks the
 * message.
 */
#include "announce.h"

#include <QAccessible>

void announce(QObject *object, const QString &message)
{
    QAccessibleAnnouncementEvent event(object, message);
    QAccessible::updateAccessibility(&event);
}
