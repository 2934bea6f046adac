#include "app/programa.h"

#include "app/formPrincipal.h"
#include "platform/runtime/format_settings.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool cargoTraduccionesDeQt() {
    QCoreApplication* aplicacion = QCoreApplication::instance();
    if (aplicacion == nullptr) return false;
    const QString nombre = QStringLiteral("traduccionesDeQt");
    if (aplicacion->findChild<QTranslator*>(nombre, Qt::FindDirectChildrenOnly) != nullptr) return true;
    const QLocale local;
    // Under C the captions stay as Qt writes them, whatever LANGUAGE says
    // (gettext, too, ignores LANGUAGE there).
    if (local.language() == QLocale::C) return false;
    // The application owns it once installed; until then, this scope.
    auto traductor = std::make_unique<QTranslator>();
    // From the most specific name down: qtbase_es_UY, then qtbase_es.
    if (!traductor->load(local, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    traductor->setObjectName(nombre);
    traductor->setParent(aplicacion);
    return QCoreApplication::installTranslator(traductor.release());
}

std::unique_ptr<TfrmPrincipal> CreateForm(const QStringList& argumentos) {
    TfrmPrincipal::cargoFuenteDelFormulario();
    auto ventana = std::make_unique<TfrmPrincipal>(argumentos);
    if (!ventana->crearFormulario()) return nullptr;
    return ventana;
}

int ejecutarPrograma(int argc, char** argv) {
    // The command line as the process got it: QApplication takes its own
    // options (-style X, -platform X, -reverse, ...) out of argv, and their
    // values may be "/ALIAS" arguments too.
    QStringList argumentos;
    argumentos.reserve(argc);
    for (int i = 0; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    QApplication aplicacion(argc, argv);
    rtl::initFormatSettingsFromLocale();
    cargoTraduccionesDeQt();
    std::unique_ptr<TfrmPrincipal> frmPrincipal = CreateForm(argumentos);
    // The refused connection, already reported: a script or launcher that
    // started the program must not read success.
    if (!frmPrincipal) return salidaSinConexion;
    frmPrincipal->show();
    QApplication::exec();
    return 0;
}
