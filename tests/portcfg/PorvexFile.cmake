# The Porvex library file: exactly its six exports, and the resources it carries.
# Run with -DLIB=<library> -DNM=<nm> -DREADELF=<readelf>.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected ConfigurePortXX DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer tstt)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports are [${names}], expected [${expected}]")
endif()

execute_process(COMMAND ${READELF} -p .typelib -p .stringtable -p .versioninfo ${LIB}
                OUTPUT_VARIABLE resources RESULT_VARIABLE rc)
foreach(entry "Name=PorvexLib" "HelpString=Porvex 1.0 Type Library" "100=Porvex"
              "FileVersion=1, 0, 0, 1" "ProductVersion=1, 0, 0, 1" "FileDescription=Porvex Module"
              "ProductName=Porvex Module" "InternalName=Porvex" "OriginalFilename=Porvex.DLL"
              "CompanyName=\\n" "OLESelfRegister=" "Translation=0x0409 0x04B0")
  string(FIND "${resources}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no resource entry \"${entry}\" in ${LIB}")
  endif()
endforeach()
