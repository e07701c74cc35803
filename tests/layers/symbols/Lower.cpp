// Built as the links library: it reaches a workbench object without including anything,
// through a forward declaration and an extern. The symbol check refuses it.
class TUpperForm;
extern TUpperForm* UpperForm;

const TUpperForm* UpperFormSeen() { return UpperForm; }

// The workbench library below may use this.
int LowerCount = 0;
