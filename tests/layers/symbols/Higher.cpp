// Built as the workbench library: the object the links fixture reaches up for, and a use of
// the links fixture's own object, which is allowed.
class TUpperForm;
TUpperForm* UpperForm = nullptr;

extern int LowerCount;
int CountBelow() { return LowerCount; }
