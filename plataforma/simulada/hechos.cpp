// The Windows facts, so that unit tests see the program as it runs on its primary target;
// only the separator is '/', so that the test's real temporary folders work. Tests make the
// OBS paths "exist" with simulada::agregar_archivo.
#include "plataforma/hechos.h"

#include <algorithm>
#include <cctype>

namespace hechos {

const std::vector<std::string> RUTAS_INSTALACION_OBS = {
    "C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe",
    "C:\\Program Files (x86)\\obs-studio\\bin\\32bit\\obs32.exe",
};
const std::string RUTA_OBS = "C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe";
const std::string CARPETA_TRABAJO_OBS = "C:\\Program Files\\obs-studio\\data\\obs-studio";
const std::string PROCESO_OBS = "obs64.exe";

bool es_proceso_obs(const std::string& nombre) {
    std::string minusculas = nombre;
    std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return minusculas.find(PROCESO_OBS) != std::string::npos;
}

const std::string CARPETA_OBS = "obs-studio";

const std::vector<std::string> PROCESOS_NAVEGADOR = {"chrome.exe", "msedge.exe"};

bool es_navegador(const std::string& nombre_proceso) {
    return std::find(PROCESOS_NAVEGADOR.begin(), PROCESOS_NAVEGADOR.end(), nombre_proceso) !=
           PROCESOS_NAVEGADOR.end();
}

const std::string CLASE_PIP = "Chrome_WidgetWin_1";

const std::string TIPO_CAPTURA = "window_capture";
const std::string CLAVE_CAPTURA = "window";
// The value OBS parses (title:class:exe, each part encoded as OBS encodes it); the label OBS
// shows in its list, "[chrome.exe]: Imagen en imagen", matches no window.
const std::string VALOR_CAPTURA = "Imagen en imagen:Chrome_WidgetWin_1:chrome.exe";

const std::string NOMBRE_INSTANCIA = "Global\\TamborelPanelSingleton";

// Qt's own default is right on Windows.
const std::string PLATAFORMA_QT = "";

const char SEPARADOR = '/';

}  // namespace hechos
