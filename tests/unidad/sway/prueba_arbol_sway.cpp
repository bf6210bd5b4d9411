// Reading sway's replies: a tree as sway 1.12 writes it (trimmed), and the shapes a reply may
// take that are not sway's, each read as nothing or as absent fields, never as a window made up.
#include <gtest/gtest.h>

#include <string>

#include "plataforma/linux/arbol_sway.h"

namespace {

// Nested containers, a floating window inside a floating container, an XWayland window, a
// window in the scratchpad and fields the reader must ignore.
const std::string ARBOL =
    R"({"id":1,"type":"root","name":"root","rect":{"x":0,"y":0,"width":1920,"height":1080},
 "nodes":[
  {"id":2,"type":"output","name":"__i3","nodes":[
    {"id":3,"type":"workspace","name":"__i3_scratch","nodes":[],"floating_nodes":[
      {"id":30,"type":"floating_con","name":"foot","pid":9,"app_id":"foot","shell":"xdg_shell",
       "rect":{"x":0,"y":0,"width":10,"height":10},"nodes":[],"floating_nodes":[]}]}]},
  {"id":4,"type":"output","name":"HEADLESS-1","rect":{"x":0,"y":0,"width":1920,"height":1080},
   "nodes":[
    {"id":5,"type":"workspace","name":"1","nodes":[
      {"id":6,"type":"con","name":null,"layout":"splith","nodes":[
        {"id":7,"type":"con","name":"Vídeo - Chromium","pid":100,"app_id":"chromium",
         "shell":"xdg_shell",
         "visible":true,"fullscreen_mode":1,"rect":{"x":0,"y":0,"width":960,"height":1080},
         "geometry":{"x":0,"y":0,"width":1,"height":1},
         "foreign_toplevel_identifier":"aa","marks":[],"nodes":[],"floating_nodes":[]},
        {"id":8,"type":"con","name":"xterm","pid":101,"app_id":null,"shell":"xwayland",
         "window":2097155,
         "window_properties":{"class":"XTerm","instance":"xterm","window_role":"r",
          "transient_for":null},
         "rect":{"x":960,"y":0,"width":960,"height":1080},"nodes":[],"floating_nodes":[]}]}],
     "floating_nodes":[
      {"id":9,"type":"floating_con","name":"Picture in picture","pid":100,"app_id":"",
       "shell":"xdg_shell",
       "visible":true,"rect":{"x":240,"y":135,"width":1440,"height":810},"nodes":[],
        "floating_nodes":[]},
      {"id":10,"type":"floating_con","name":null,"layout":"splitv","nodes":[
        {"id":11,"type":"con","name":"Picture-in-Picture","pid":200,"app_id":"firefox",
         "shell":"xdg_shell",
         "rect":{"x":5,"y":6,"width":7,"height":8},"nodes":[],"floating_nodes":[]}],
          "floating_nodes":[]}]}]}],
 "floating_nodes":[]})";

TEST(ArbolSway, LeeLasVentanasDeUnArbolDeSway) {
    const auto v = sway::leer_arbol(ARBOL);
    ASSERT_TRUE(v);
    std::vector<std::int64_t> ids;
    for (const auto& w : *v) ids.push_back(w.id);
    // Floating first, the last raised on top; then the tiled ones; the scratchpad last.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{11, 9, 7, 8, 30}));

    const auto& firefox = (*v)[0];
    EXPECT_TRUE(firefox.flotante);  // inside a floating container
    EXPECT_EQ(firefox.titulo, "Picture-in-Picture");

    const auto& pip = (*v)[1];
    EXPECT_EQ(pip.app_id, "");
    EXPECT_EQ(pip.pid, 100);
    EXPECT_EQ(pip.rectangulo, (plataforma::Rectangulo{240, 135, 1680, 945}));
    EXPECT_TRUE(pip.visible);

    const auto& principal = (*v)[2];
    EXPECT_EQ(principal.app_id, "chromium");
    EXPECT_TRUE(principal.pantalla_completa);
    EXPECT_EQ(principal.identificador, "aa");
    EXPECT_EQ(principal.rectangulo.ancho(), 960);  // rect, never the client's geometry
    EXPECT_FALSE(principal.flotante);

    const auto& xterm = (*v)[3];
    EXPECT_EQ(xterm.shell, "xwayland");
    EXPECT_EQ(xterm.app_id, std::nullopt);
    EXPECT_EQ(xterm.x11, 2097155u);
    EXPECT_EQ(xterm.clase, "XTerm");
    EXPECT_EQ(xterm.instancia, "xterm");
    EXPECT_EQ(xterm.rol, "r");
    EXPECT_EQ(xterm.titulo, "xterm");

    EXPECT_TRUE((*v)[4].escondida);
    EXPECT_FALSE(pip.escondida);
}

TEST(ArbolSway, LoQueNoEsUnArbolNoDaVentanas) {
    for (const std::string& texto : {std::string(""), std::string("[]"), std::string("nul"),
                                     std::string("{\"nodes\":"), std::string("42")}) {
        EXPECT_FALSE(sway::leer_arbol(texto)) << texto;
    }
    // Containers without a view (no pid or no shell) and nodes of other shapes are no windows.
    const auto v = sway::leer_arbol(
        R"({"nodes":[{"type":"con","pid":3},{"type":"con","shell":"xdg_shell"},1,"x",null,
            {"type":"workspace","pid":4,"shell":"xdg_shell"},{"nodes":{"type":"con"}}]})");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->empty());
}

TEST(ArbolSway, LosCamposDeTipoErroneoSeLeenAusentes) {
    const auto v = sway::leer_arbol(
        R"({"nodes":[{"type":"con","id":"7","pid":-3,"shell":"xdg_shell","app_id":5,"name":[1],
            "window":4294967296,"rect":{"x":1e300,"y":"0","width":99999999999,"height":-5},
            "window_properties":"no","foreign_toplevel_identifier":false}]})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 1u);
    const auto& w = (*v)[0];
    EXPECT_EQ(w.id, 0);
    EXPECT_EQ(w.pid, std::nullopt);
    EXPECT_EQ(w.app_id, std::nullopt);
    EXPECT_EQ(w.titulo, "");
    EXPECT_EQ(w.x11, std::nullopt);
    EXPECT_EQ(w.rectangulo, (plataforma::Rectangulo{0, 0, 0, -5}));
    EXPECT_EQ(w.identificador, std::nullopt);
}

// Deeper than any call stack would take if it were walked by recursion.
TEST(ArbolSway, UnArbolMuyProfundoSeLeeSinAgotarLaPila) {
    const int profundidad = 100000;
    std::string texto;
    for (int i = 0; i < profundidad; ++i) texto += R"({"type":"con","nodes":[)";
    texto += R"({"type":"con","id":5,"pid":1,"shell":"xdg_shell"})";
    for (int i = 0; i < profundidad; ++i) texto += "]}";
    const auto v = sway::leer_arbol(texto);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 1u);
    EXPECT_EQ((*v)[0].id, 5);
}

TEST(ArbolSway, LeeLasSalidasYEligeLaPantalla) {
    const auto s = sway::leer_salidas(
        R"([{"name":"A","active":false,"focused":false,"rect":{"x":0,"y":0,"width":800,
         "height":600}},
            {"name":"B","active":true,"rect":{"x":0,"y":0,"width":0,"height":0}},
            {"name":"C","active":true,"focused":false,"rect":{"x":0,"y":0,"width":1280,
             "height":720}},
            7,
            {"name":"D","active":true,"focused":true,"rect":{"x":1280,"y":0,"width":1920,
             "height":1080}}])");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 4u);
    EXPECT_EQ(sway::salida_principal(*s), (plataforma::Rectangulo{1280, 0, 3200, 1080}));
    EXPECT_EQ(sway::salida_principal({(*s)[0], (*s)[1], (*s)[2]}),
              (plataforma::Rectangulo{0, 0, 1280, 720}));
    EXPECT_EQ(sway::salida_principal({(*s)[0], (*s)[1]}), std::nullopt);
    EXPECT_FALSE(sway::leer_salidas("{}"));
}

TEST(ArbolSway, ElResultadoDeUnaOrdenEsBuenoSoloSiLoSonTodas) {
    EXPECT_EQ(sway::leer_resultado_orden(R"([{"success":true},{"success":true}])"), true);
    EXPECT_EQ(sway::leer_resultado_orden(
                  R"([{"success":true},{"success":false,"error":"No matching node."}])"),
              false);
    for (const std::string& texto :
         {std::string("[]"), std::string("{}"), std::string(R"([{"success":1}])"),
          std::string(R"([{"success":true},7])"), std::string("x")}) {
        EXPECT_EQ(sway::leer_resultado_orden(texto), std::nullopt) << texto;
    }
}

TEST(ArbolSway, LeeUnEventoDeVentana) {
    const auto e = sway::leer_evento_ventana(
        R"({"change":"title","container":{"id":9,"type":"floating_con","name":"Picture in picture",
            "pid":100,"app_id":"","shell":"xdg_shell"}})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->cambio, "title");
    EXPECT_EQ(e->ventana.id, 9);
    EXPECT_EQ(e->ventana.titulo, "Picture in picture");
    EXPECT_FALSE(sway::leer_evento_ventana(R"({"change":"new"})"));
    EXPECT_FALSE(sway::leer_evento_ventana(R"({"change":"new","container":{"name":"x"}})"));
    EXPECT_EQ(sway::criterio(12), "[con_id=12]");
}

}  // namespace
