/*
 * Build without the announcement event: announce() takes its arguments and says nothing.
 */
#include "announce.h"

void announce(QObject *, const QString &) { }
