# Third-party libraries per component. Kept here, in one place, so the
# component folders only hold sources.
nux_link(nuxos ${DL_LIBRARY})
nux_link(nux3d64 pugixml::pugixml PkgConfig::LIBZIP Eigen3::Eigen nux_nanoflann)
nux_link_private(nux3d64 CGAL::CGAL PkgConfig::EPOXY Freetype::Freetype)
# stb (image reading and writing) on its own, without Dear ImGui.
nux_link_private(nux3d64 PkgConfig::STB)
nux_link_private(nuxdesktop64 glfw PkgConfig::EPOXY PkgConfig::IMGUI)
nux_link(scanner_link Boost::system nux_lzo)
nux_link(lumo64 Eigen3::Eigen)
nux_link_private(lumo64 nux_cholmod)
nux_link(casevault64 cereal::cereal)
nux_link(zarore64 cereal::cereal)
nux_link(carvex64 Eigen3::Eigen)
nux_link_private(carvex64 CGAL::CGAL)
nux_link_private(trayloom64 CGAL::CGAL)
