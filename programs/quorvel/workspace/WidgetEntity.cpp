// The icon-like objects' shared turn, frame and clean-up.
#include "workspace/WidgetEntity.h"

#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "core/Matrix.h"
#include "core/Timer.h"

#include <math.h>

const float WidgetEntity::turnSpeed = 0.075f;
const float WidgetEntity::defaultScale = 0.85f;

WidgetEntity::WidgetEntity(EntityManager* scene, int kind)
    : QVEntity(scene, kind), turning(0), selected(0), turnProgress(0.0f), job(this), fixation(this), stand(this),
      pileLink(this), putBacks(0)
{
}

WidgetEntity::~WidgetEntity()
{
    // The members then free the fixation's spring and take a running job out of the count.
    pileLink.leave();
    stand.release();
}

QVEntity* WidgetEntity::setSelected(bool on)
{
    selected = on ? 1 : 0;
    return this;
}

void WidgetEntity::startTurnUpright()
{
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (!body || PileLink::inPile(this))
        return;
    physics->setActive(false);
    turning = 1;
    turnProgress = 0.0f;
    turnStart.fromMatrix(body->getTransform());
    turnEnd.setIdentity();
}

void WidgetEntity::tick()
{
    lastPosition = vec3d(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    PhysicsKit::Body* body = physics ? physics->getKitBody() : nullptr;
    if (turning && body) {
        matrix3d m;
        m.setRotationQuaternion(Job::slerp(turnStart, turnEnd, Job::eased(turnProgress)));
        m.m41 = lastPosition.x;
        m.m42 = lastPosition.y;
        m.m43 = lastPosition.z;
        physics->setTransform(m);
        physics->forceSync = 1;
        physics->syncFromBody();
        if (turnProgress >= 1.0f) {
            turning = 0;
            physics->setActive(true);
            physics->wake();
        }
        turnProgress += turnSpeed * Timer::frameFactor.load();
        if (turnProgress > 1.0f)
            turnProgress = 1.0f;
    }
    job.frame();
    if (isOutsideRoom()) {
        TakenInPoint::instance().restartStack();
        Workspace::putBack(this, true);
        ++putBacks;
    }
}
