#include "pictrail_program.h"

int main(int argc, char **argv)
{
    return pictrail::RunPictrail(argc, argv);
}
