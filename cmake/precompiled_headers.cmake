# Headers nearly every file of the layer reads, compiled once per library. The JSON library's
# header is among them unless NO_JSON is given: in a layer where most files never read JSON, its
# precompiled form costs every file more to load than the few that read it save.
function(ostreva_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_JSON" "" "")
  set(json <nlohmann/json.hpp>)
  if(arg_NO_JSON)
    set(json)
  endif()
  target_precompile_headers(${target} PRIVATE
    <QObject> <QString> <QStringList> <QByteArray> <QPointer> <QTimer> <QLoggingCategory>
    ${json} <memory> <optional> <vector> <functional> ${arg_UNPARSED_ARGUMENTS})
endfunction()
