# Build check of the LV2 bundle (run with BUNDLE, SORDI, SORD_VALIDATE, TTL and SCHEMAS set,
# lists joined by "|"): every Turtle file parses, the whole passes sord_validate against the LV2
# schemas, and every binary the manifest names is there.
string(REPLACE "|" ";" ttl "${TTL}")
string(REPLACE "|" ";" schemas "${SCHEMAS}")
foreach(file ${ttl})
  execute_process(COMMAND ${SORDI} -i turtle -o ntriples ${file} file://${file}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR err MATCHES "(^|\n)error:")
    message(FATAL_ERROR "${file} does not parse:\n${err}")
  endif()
endforeach()
execute_process(COMMAND ${SORD_VALIDATE} ${schemas} ${ttl}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "(^|\n)error:")
  message(FATAL_ERROR "The LV2 bundle breaks the LV2 schemas:\n${out}${err}")
endif()
file(READ ${BUNDLE}/manifest.ttl manifest)
string(REGEX MATCHALL "binary <[^>]+>" binaries "${manifest}")
if(NOT binaries)
  message(FATAL_ERROR "${BUNDLE}/manifest.ttl names no binary")
endif()
foreach(b ${binaries})
  string(REGEX REPLACE "binary <([^>]+)>" "\\1" name "${b}")
  if(NOT EXISTS ${BUNDLE}/${name})
    message(FATAL_ERROR "${BUNDLE}/${name}, named in the manifest, is missing")
  endif()
endforeach()
file(TOUCH ${STAMP})
