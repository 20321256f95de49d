#include <QString>
int quireTmp() { return QString("ab").size(); }
