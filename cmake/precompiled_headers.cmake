# Headers nearly every file of the layer reads, compiled once per library.
function(ostreva_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QObject> <QString> <QStringList> <QByteArray> <QPointer> <QTimer> <QLoggingCategory>
    <nlohmann/json.hpp> <memory> <optional> <vector> <functional> ${ARGN})
endfunction()
