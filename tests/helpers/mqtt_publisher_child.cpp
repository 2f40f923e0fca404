// The will test's child: the program's MQTT client, connected to the broker on 127.0.0.1:<port>
// with its will on "<prefix>/status", says "online" there and prints "connected"; then it runs
// until it is killed.
#include "core/mqtt_rules.h"
#include "platform/mqtt_client.h"

#include <QCoreApplication>

#include <cstdio>

using namespace ostreva;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    MqttClient client;
    MqttConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = quint16(args[1].toUInt());
    c.willTopic = mqtt::statusTopic(args[2]);
    c.willPayload = mqtt::offlinePayload();
    QObject::connect(&client, &MqttClient::connected, &app, [&] {
        client.publish(c.willTopic, mqtt::onlinePayload());
        std::printf("connected\n");
        std::fflush(stdout);
    });
    client.start(c);
    return app.exec();
}
