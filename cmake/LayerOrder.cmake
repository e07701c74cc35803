# The layer order of the program's folders. A folder may include headers of its own and of
# the folders it builds on, never of one above it:
#
#   platform <- links <- workbench <- measurement <- app
#   platform <- sim, portcfg                        (app also links sim)
#
# Run as a script: cmake -DROOT=<source tree> -P LayerOrder.cmake. It fails, naming every
# include that points the wrong way (a header of tests/ or bench/ counts as one).

cmake_minimum_required(VERSION 3.25)

set(Folders platform links workbench measurement app sim portcfg tests bench forms)
set(May_platform platform)
set(May_links platform links)
set(May_workbench platform links workbench)
set(May_measurement platform links workbench measurement)
set(May_app platform links workbench measurement sim app)
set(May_sim platform sim)
set(May_portcfg platform portcfg)

if(NOT ROOT)
  message(FATAL_ERROR "LayerOrder.cmake needs -DROOT=<source tree>")
endif()

set(Wrong "")
foreach(layer platform links workbench measurement app sim portcfg)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" folder "${line}")
      if(folder IN_LIST Folders AND NOT folder IN_LIST May_${layer})
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND Wrong "\n  ${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(Wrong)
  message(FATAL_ERROR "Includes against the layer order (platform <- links <- workbench <- measurement <- app):${Wrong}")
endif()
