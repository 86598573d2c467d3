// The only code of a test library that exists to carry embedded resources.
int nuxOsTestStaticAnchor()
{
    return 0;
}
