#pragma once
// Hand-off of a folder to the external telesupervision program: a two-line
// file in the program's "TABLAS" folder names the folder, then the program
// runs and the central follows it until its end.
#include <QString>
#include <functional>

namespace yarvo::comm {

inline const QString kHandOffFile = QStringLiteral("TELYARVO.WIN");
inline const QString kHandOffLogText = QStringLiteral("Listado en proceso [DAW]");

// The installation's telesupervision folder, ending with "/".
QString telesupFolderPath();
// Where the hand-off file goes: the telesupervision folder + "TABLAS/TELYARVO.WIN".
QString handOffFilePath();
// The program to run: the installation's program, taken inside the
// telesupervision folder unless it is an absolute path.
QString telesupProgramPath();

inline const QString kHandOffBusyMessage = QString::fromUtf8("El programa de telesupervisión ya está en ejecución");
// "Salir" while the program of a "*.TBL" hand-off runs; %1 is the acronym.
inline const QString kHandOffUpdateLostMessage =
    QString::fromUtf8("El programa de telesupervisión sigue en ejecución: las tablas que deje en el acrónimo %1 "
                      "no se copiarán a los clientes ni se publicarán");
// "Desconectar" dropped the table update that follows the program before it began; %1 is the acronym.
inline const QString kHandOffUpdateDroppedMessage =
    QString::fromUtf8("No se hizo la actualización de tablas que seguía al programa de telesupervisión (acrónimo %1): "
                      "se detuvo antes de comenzar");

// True from a hand-off's start until its program has ended. A hand-off asked
// for meanwhile is refused: it returns false, and writes, logs and runs nothing.
bool handOffRunning();

// Starts the program and calls ended once it has ended (RunAndWait: the end
// is followed through the event loop, nothing waits nested); replaceable by
// tests, which call ended themselves.
using ProgramRunner = std::function<void(const QString &program, std::function<void()> ended)>;

// "*.TBL": hands over TABLAS/acronym and returns once the program is started;
// ended runs after the program's end (or at once when it could not be
// started). Returns false when the telesupervision folder does not exist or a
// hand-off runs (nothing written, nothing run, ended not called).
// Throws YarvoError for an acronym that is not a single folder name and
// FileError when the file cannot be written (the program is then not run).
bool handOffTableFolder(const QString &workingFolder, const QString &acronym, const ProgramRunner &run = {},
                        std::function<void()> ended = {});

// "*.DAW": hands over the client folder of the number typed in the client
// field, as handOffTableFolder. Returns false when the field is empty, the
// telesupervision folder does not exist or a hand-off runs. Appends the "L"
// log entry, then throws YarvoError for a field that is not a client number
// (nothing written, nothing run).
bool handOffClientFolder(const QString &workingFolder, const QString &clientField, const ProgramRunner &run = {},
                         std::function<void()> ended = {});

}  // namespace yarvo::comm
