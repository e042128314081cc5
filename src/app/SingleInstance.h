#pragma once
// One running program per user: the first instance listens on a local
// socket named after the program; a later start asks it to raise its
// window and ends.
#include <QObject>
#include <QString>

class QLocalServer;

namespace pictorix::app {

inline constexpr char kInstanceName[] = "Veltro_Pictorix_2015_For_Windows";

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    kFirst,          // this process is the one that runs
    kRaisedOther,    // a running instance raised its window
    kOtherSilent,    // an instance holds the name but did not answer
  };

  // `name` is the socket's name (the user's id is added, so users do not meet).
  explicit SingleInstance(const QString& name = QString::fromLatin1(kInstanceName));
  Outcome Claim();

 signals:
  // A later start asked this instance to show itself.
  void raiseRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace pictorix::app
