#include <QCoreApplication>

#include <gtest/gtest.h>

// The client waits for its replies in an event loop, which needs the application object.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
