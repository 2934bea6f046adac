// The main program block: the application object, the main window and the
// message loop. main() is a thin call of ejecutarPrograma, so tests can run
// the whole program in a child process with their own dialog answers.
#pragma once

#include <QStringList>
#include <memory>

class TfrmPrincipal;

// Makes the form's font known, creates the main window from the command line
// `argumentos` (the program's path first) and runs its start-up. Returns nullptr when the program must end
// without showing it (the refused connection, already reported).
std::unique_ptr<TfrmPrincipal> CreateForm(const QStringList& argumentos);

// Installs on the application Qt's own translations (qtbase: the captions and
// buttons of the standard dialogs) for the process locale, QLocale(), falling
// back from the country's language to the plain one (es_UY, then es). Nothing
// under the C locale or where Qt has no translation for it. Needs the
// application object; installs once per application. Returns whether they are
// installed.
bool cargoTraduccionesDeQt();

// The exit code of a program that ends without its window because the
// connection was refused.
inline constexpr int salidaSinConexion = 1;

// Runs the program: application object, Qt's translations, main window,
// message loop until that window closes. The window gets the command line as
// `argv` holds it when called, Qt's own options included. Returns the
// process's exit code: salidaSinConexion after a refused connection, 0 once
// the window has shown.
int ejecutarPrograma(int argc, char** argv);
