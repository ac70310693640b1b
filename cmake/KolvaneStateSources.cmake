# The state code that builds without the whole instance, listed once for the
# state tests and the fuzz targets, which compile it on its own.
# kolvane_xml_sources: the XML numbers, bounds and tree wrapper (no framework).
# kolvane_state_sources: the document, preset file and state block on the
# framework.
set(kolvane_xml_sources
  ${PROJECT_SOURCE_DIR}/plugin/xml_number.cpp
  ${PROJECT_SOURCE_DIR}/plugin/xml_bounds.cpp
  ${PROJECT_SOURCE_DIR}/plugin/xml_tree.cpp)
set(kolvane_state_sources
  ${PROJECT_SOURCE_DIR}/plugin/xml_document.cpp
  ${PROJECT_SOURCE_DIR}/plugin/xml_parameters.cpp
  ${PROJECT_SOURCE_DIR}/plugin/xml_preset.cpp
  ${PROJECT_SOURCE_DIR}/plugin/state_container.cpp
  ${PROJECT_SOURCE_DIR}/plugin/param_keys.cpp
  ${PROJECT_SOURCE_DIR}/plugin/param_specs.cpp)
